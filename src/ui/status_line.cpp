#include "ui/status_line.h"

#include <QAccessible>

#include "ui/text_convert.h"

namespace tw::ui {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName("status");
    setAccessibleName("Status");
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setMargin(2);
}

// The text is also the line's accessible description, so a screen reader reads what a beep
// alone would tell; every new text is announced, a repeated one too.
void StatusLine::setText(std::string_view text) {
    const QString shown = fromText8(text);
    QLabel::setText(shown);
    setAccessibleDescription(shown);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    updateToolTip();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusLine::updateToolTip() {
    const QString shown = text();
    const bool cut = fontMetrics().horizontalAdvance(shown) > contentsRect().width();
    setToolTip(cut ? shown : QString());
}

}  // namespace tw::ui
