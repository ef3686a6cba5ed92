#pragma once
// Small helpers shared by the large view's files: its margin and UTF-16 conversions.

#include <QString>
#include <string>

namespace tw::ui::large_text {

// Space around the text, as a plain text editor's document leaves it.
inline constexpr int kMargin = 4;

inline QString toQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Text from outside (clipboard, input method) with every line break form as one '\n'.
std::u16string normalisedBreaks(const QString& text);

}  // namespace tw::ui::large_text
