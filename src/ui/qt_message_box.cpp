/*
 * Shows a modal QMessageBox and turns the button pressed into the program's own answer type. The
 * work is done in show, with qtIcon and boxText preparing its input and answerOf translating its
 * result; showReport narrows that answer to a bool.
 */
#include "ui/qt_message_box.h"

#include <QMessageBox>

#include "ui/text_convert.h"

namespace tw::ui {

namespace {

QMessageBox::Icon qtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Every button without a case here counts as Ok, so a new kind of button needs its own case.
BoxAnswer answerOf(int button) {
    switch (button) {
        case QMessageBox::Cancel:
            return BoxAnswer::Cancel;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        default:
            return BoxAnswer::Ok;
    }
}

}  // namespace

QString boxText(std::string_view text) {
    QString s = fromText8(text);
    // CR LF goes first: replacing single CRs before it would turn "a\r\nb" into two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

BoxAnswer QtMessageBox::show(std::string_view text, std::string_view caption, BoxButtons buttons,
                             BoxIcon icon) {
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    // Without this Qt guesses the format and could render tags in the message as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(fromText8(caption.empty() ? kDefaultCaption : caption));
    box.setText(boxText(text));
    box.setIcon(qtIcon(icon));
    switch (buttons) {
        case BoxButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case BoxButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            // Escape answers No, so dismissing a question does not agree to it.
            box.setEscapeButton(QMessageBox::No);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
    }
    return answerOf(box.exec());
}

bool QtMessageBox::showReport(std::string_view text) {
    // Cancel and Escape both give false.
    return show(text, kDefaultCaption, BoxButtons::OkCancel, BoxIcon::Warning) == BoxAnswer::Ok;
}

}  // namespace tw::ui
