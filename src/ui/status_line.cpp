#include "ui/status_line.h"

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

void StatusLine::setText(std::string_view text) {
    QLabel::setText(fromText8(text));
}

}  // namespace tw::ui
