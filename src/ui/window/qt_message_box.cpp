#include "ui/window/qt_message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "ui/shared/text_convert.h"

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

// The narrowest box, and the room a title bar takes beside its caption (icon, buttons, margins).
constexpr int kMinBoxWidth = 300;
constexpr int kTitleBarRoom = 150;

// Keeps a box with a short text wide enough that the window system's title bar shows the
// caption whole. QMessageBox sizes itself to its layout when shown (and resets its own
// minimum size then), so the width goes into the layout as an empty row of that width.
void widenForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    int width = std::max(kMinBoxWidth,
                         box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom);
    if (const QScreen* screen = box.screen()) {
        width = std::min(width, std::max(kMinBoxWidth, screen->availableGeometry().width()));
    }
    const int inner = width - grid->contentsMargins().left() - grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QString boxText(std::string_view text) {
    QString s = fromText8(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

namespace {

// The buttons "Merge" (the default), "Overwrite" and "Cancel" (also Escape and the close box).
BoxAnswer askMergeOverwriteCancel(QMessageBox& box) {
    QPushButton* merge = box.addButton(QStringLiteral("Merge"), QMessageBox::AcceptRole);
    QPushButton* overwrite =
        box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(merge);
    box.setEscapeButton(cancel);
    widenForCaption(box);
    box.exec();
    if (box.clickedButton() == merge) {
        return BoxAnswer::Merge;
    }
    return box.clickedButton() == overwrite ? BoxAnswer::Overwrite : BoxAnswer::Cancel;
}

}  // namespace

BoxAnswer QtMessageBox::show(std::string_view text, std::string_view caption, BoxButtons buttons,
                             BoxIcon icon) {
    QWidget* owner = owner_ != nullptr && owner_->isVisible() ? owner_->window() : nullptr;
    // A dialog of the owner, with a close box but no minimize or maximize box: it must not be
    // put out of sight while the window waits for its answer.
    QMessageBox box(owner);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box.setWindowModality(Qt::ApplicationModal);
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
            box.setEscapeButton(QMessageBox::No);
            break;
        case BoxButtons::YesNoDefaultNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
        case BoxButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case BoxButtons::MergeOverwriteCancel:
            return askMergeOverwriteCancel(box);
    }
    widenForCaption(box);
    return answerOf(box.exec());
}

bool QtMessageBox::showReport(std::string_view text) {
    return show(text, kDefaultCaption, BoxButtons::OkCancel, BoxIcon::Warning) == BoxAnswer::Ok;
}

}  // namespace tw::ui
