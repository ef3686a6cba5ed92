#pragma once
// Keeping a control's selection marked while another control has the keyboard focus.

#include <QPalette>
#include <QWidget>

namespace tw::ui {

// Draws the selection of `widget` in its active colours also while the widget is inactive, so
// the selected row or text stays visible without the focus.
inline void keepSelectionVisible(QWidget& widget) {
    QPalette pal = widget.palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    widget.setPalette(pal);
}

}  // namespace tw::ui
