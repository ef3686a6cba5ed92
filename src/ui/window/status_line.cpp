#include "ui/window/status_line.h"

#include <utility>

#include <QAccessible>

#include "common/text_encoding.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName("status");
    setAccessibleName("Status");
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    setMargin(2);
}

// The text is also the line's accessible text and description, so a screen reader reads what
// a beep alone would tell; every new text is announced, a repeated one too.
void StatusLine::setText(std::string_view text) {
    const QString before = std::exchange(whole_, fromText8(text));
    if (whole_.size() > kShownUnits) {
        const std::u16string_view units(reinterpret_cast<const char16_t*>(whole_.utf16()),
                                        static_cast<size_t>(whole_.size()));
        QLabel::setText(whole_.left(static_cast<qsizetype>(utf16CutPoint(units, kShownUnits))));
    } else {
        QLabel::setText(whole_);
    }
    setAccessibleDescription(whole_);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent replaced(this, 0, before, whole_);
        QAccessible::updateAccessibility(&replaced);
    }
    updateToolTip();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusLine::updateToolTip() {
    // Only the drawn text is measured: a text longer than that is cut off anyway.
    const QString drawn = QLabel::text();
    const bool cut = drawn.size() < whole_.size() ||
                     fontMetrics().horizontalAdvance(drawn) > contentsRect().width();
    if (!cut) {
        setToolTip(QString());
        return;
    }
    QString tip = whole_;
    if (whole_.size() > kToolTipUnits) {
        // A tool tip of megabytes would be laid out whole when the pointer rests on the line.
        const std::u16string_view units(reinterpret_cast<const char16_t*>(whole_.utf16()),
                                        static_cast<size_t>(whole_.size()));
        tip = whole_.left(static_cast<qsizetype>(utf16CutPoint(units, kToolTipUnits))) +
              QChar(0x2026);
    }
    // As rich text a tool tip wraps at the screen's width instead of running off its edge.
    setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">") + tip.toHtmlEscaped() +
               QStringLiteral("</p>"));
}

}  // namespace tw::ui
