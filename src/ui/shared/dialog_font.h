#pragma once
// The font of every dialog the program makes: the main window and the find dialog.

#include <QFont>

namespace tw::ui {

// "Arial Black", 16 points, bold (the system substitutes the nearest installed face).
inline QFont dialogFont() {
    return QFont(QStringLiteral("Arial Black"), 16, QFont::Bold);
}

}  // namespace tw::ui
