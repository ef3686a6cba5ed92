// The Qt message boxes: caption, text with line breaks, buttons, icon, modality and answers.

#include "ui/window/qt_message_box.h"

#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

// Answers modal message boxes from inside their own event loops and checks both what they showed
// and what the call returned. Most tests build a BoxAnswerer and then call show or showReport,
// which does not return until the box is answered. Meanwhile the answerer's timer fires, copies
// the box's properties into a SeenBox and presses a button or key. The answerer has to exist
// before the call, and its SeenBox has to outlive it. The merge question has its own poll, because
// it finds its buttons by their text.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // NoButton also stands for a default button that is not one of the standard ones.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    int width = 0;
    int captionWidth = 0;  // the caption's width in the box's font
    QWidget* parent = nullptr;
    // The parent at window-system level, recorded apart from the widget parent because window
    // managers go by this one.
    QWindow* transientParent = nullptr;
    Qt::WindowFlags flags;
    QPoint centre;
};

// Once the box shows, records what it shows and presses `press` (or, for NoButton, the key
// `key`). The box shows inside the call that follows; the answerer polls for it from that
// call's loop.
class BoxAnswerer {
public:
    // The timer starts here but cannot fire until an event loop runs. A `press` other than
    // NoButton must be a button the box really has, since tryAnswer looks it up and clicks it.
    BoxAnswerer(SeenBox& seen, QMessageBox::StandardButton press, Qt::Key key = Qt::Key_Escape)
        : seen_(seen), press_(press), key_(key) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { tryAnswer(); });
        poll_.start(5);
    }

private:
    void tryAnswer() {
        // No modal widget, or one of another type, gives null here, and the next tick tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // One answerer answers one box. Left running, the timer could fire again and overwrite the
        // record or press something in a later box.
        poll_.stop();
        // Everything is read before the answer, because the answer closes the box.
        seen_.title = box->windowTitle();
        seen_.text = box->text();
        seen_.icon = box->icon();
        seen_.buttons = box->standardButtons();
        seen_.defaultButton = box->standardButton(box->defaultButton());
        seen_.modality = box->windowModality();
        seen_.width = box->width();
        seen_.captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        seen_.parent = box->parentWidget();
        // A widget has a window handle only once its native window exists, which the visibility
        // check above ensures.
        seen_.transientParent = box->windowHandle()->transientParent();
        seen_.flags = box->windowFlags();
        seen_.centre = box->frameGeometry().center();
        if (press_ == QMessageBox::NoButton) {
            // The key goes to the box itself and not to a button, so the dialog's own handling of
            // Return and Escape is tested.
            QTest::keyClick(box, key_);
        } else {
            box->button(press_)->click();  // QPushButton
        }
    }

    SeenBox& seen_;
    QMessageBox::StandardButton press_;
    Qt::Key key_;
    QTimer poll_;
};

TEST(BoxText, LineBreaksAndEightBitText) {
    EXPECT_EQ(boxText("Data Issue:\r\nAda"), "Data Issue:\nAda");
    // A lone CR, a lone LF and a CR LF pair each become one line break, so the two pairs before
    // "d" give two breaks, not four.
    EXPECT_EQ(boxText("a\rb\nc\r\n\r\nd"), "a\nb\nc\n\nd");
    // In UTF-8 these 8 characters take 13 bytes. Decoding byte by byte would give 13 characters
    // and fail here.
    EXPECT_EQ(boxText("Caf\u00E9 \u20AC \u738B"), QString::fromUtf8("Café € 王"));
}

TEST(QtMessageBox, NoticeWithDefaultCaption) {
    QtMessageBox boxes;
    SeenBox seen;
    BoxAnswerer answerer(seen, QMessageBox::Ok);
    // The empty caption makes the box use its default title, checked below.
    const BoxAnswer a = boxes.show("Cannot Save!", "", BoxButtons::Ok, BoxIcon::None);

    EXPECT_EQ(a, BoxAnswer::Ok);
    EXPECT_EQ(seen.title, "Tarnwick");
    EXPECT_EQ(seen.text, "Cannot Save!");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

// Once the window is on the screen every box is its transient dialog, centred on it, with no
// minimize or maximize box; before (start-up, the window still hidden) a box stands alone.
TEST(QtMessageBox, BoxesBelongToTheShownWindow) {
    QWidget window;
    window.setGeometry(60, 50, 700, 600);
    QtMessageBox boxes;
    // The owner is set once, while hidden, yet the two passes expect different parents, so the
    // window's visibility must count at the time of each show.
    boxes.setOwner(&window);
    // Hidden comes first because the window stays shown once the second pass has shown it.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "window shown" : "window hidden");
        if (shown) {
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        SeenBox seen;
        BoxAnswerer answerer(seen, QMessageBox::Ok);
        boxes.show("Delete Allowed Only on Main List", "", BoxButtons::Ok, BoxIcon::None);
        // Only the answerer fills the title. Without this check an untouched record, whose parent
        // is null, would match what the hidden pass expects.
        ASSERT_FALSE(seen.title.isEmpty()) << "the box was shown";
        EXPECT_EQ(seen.parent, shown ? &window : nullptr);
        EXPECT_EQ(seen.transientParent, shown ? window.windowHandle() : nullptr);
        EXPECT_FALSE(seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(seen.flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        if (shown) {
            // The distance is |dx| + |dy|, which leaves a little room for rounding: 2 and 2 pass,
            // 3 and 2 do not.
            EXPECT_LE((seen.centre - window.frameGeometry().center()).manhattanLength(), 4);
        }
    }
}

// Under a window manager a box only as wide as a short text shows its caption as "...": every
// box is at least 300 pixels wide, and wider than its caption by room for the title bar's icon
// and buttons.
TEST(QtMessageBox, BoxesAreWideEnoughForTheirCaption) {
    struct Case {
        const char* text;
        const char* caption;
        BoxButtons buttons;
        // Must be among the case's buttons: the YesNo box has no Ok to press.
        QMessageBox::StandardButton press;
    };
    // Has to outlive `cases`, which keeps only a pointer to its characters.
    const std::string longCaption(30, 'W');
    const Case cases[] = {
        {"Cannot Save!", "", BoxButtons::Ok, QMessageBox::Ok},
        {"Data Issue:\r\n2", "", BoxButtons::Ok, QMessageBox::Ok},
        {"?", "Update CRM", BoxButtons::YesNo, QMessageBox::No},
        {"Cannot Save!", longCaption.c_str(), BoxButtons::Ok, QMessageBox::Ok},
    };
    QtMessageBox boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.caption);
        SeenBox seen;
        BoxAnswerer answerer(seen, c.press);
        boxes.show(c.text, c.caption, c.buttons, BoxIcon::None);
        ASSERT_FALSE(seen.title.isEmpty()) << "the box was shown";
        EXPECT_GE(seen.width, 300);
        // This rule overtakes the 300-pixel minimum once the caption is wider than 150: a caption
        // of 100 asks for 250, so 300 decides, while one of 400 asks for 550.
        EXPECT_GE(seen.width, seen.captionWidth + 150);
    }
}

// Return answers with the default button, Escape with No; YesNoDefaultNo makes No the default
// for a question whose Yes loses something.
TEST(QtMessageBox, QuestionAnswersYesOrNo) {
    const struct {
        BoxButtons buttons;
        QMessageBox::StandardButton press;
        // Counts only in rows whose press is NoButton; elsewhere the Escape is a filler.
        Qt::Key key;
        BoxAnswer answer;
        QMessageBox::StandardButton defaultButton;
    } cases[] = {
        {BoxButtons::YesNo, QMessageBox::Yes, Qt::Key_Escape, BoxAnswer::Yes, QMessageBox::Yes},
        {BoxButtons::YesNo, QMessageBox::No, Qt::Key_Escape, BoxAnswer::No, QMessageBox::Yes},
        {BoxButtons::YesNo, QMessageBox::NoButton, Qt::Key_Escape, BoxAnswer::No, QMessageBox::Yes},
        {BoxButtons::YesNo, QMessageBox::NoButton, Qt::Key_Return, BoxAnswer::Yes,
         QMessageBox::Yes},
        {BoxButtons::YesNoDefaultNo, QMessageBox::Yes, Qt::Key_Escape, BoxAnswer::Yes,
         QMessageBox::No},
        {BoxButtons::YesNoDefaultNo, QMessageBox::No, Qt::Key_Escape, BoxAnswer::No,
         QMessageBox::No},
        {BoxButtons::YesNoDefaultNo, QMessageBox::NoButton, Qt::Key_Escape, BoxAnswer::No,
         QMessageBox::No},
        {BoxButtons::YesNoDefaultNo, QMessageBox::NoButton, Qt::Key_Return, BoxAnswer::No,
         QMessageBox::No},
    };
    QtMessageBox boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.buttons)) + " press " +
                     std::to_string(static_cast<int>(c.press)) + " key " +
                     std::to_string(static_cast<int>(c.key)));
        SeenBox seen;
        BoxAnswerer answerer(seen, c.press, c.key);
        EXPECT_EQ(boxes.show("Update All CRM Data?", "Update CRM", c.buttons, BoxIcon::Question),
                  c.answer);
        EXPECT_EQ(seen.title, "Update CRM");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        // Both kinds of question have the same two buttons and differ only in the default, checked
        // next.
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
    }
}

// The outside-change question: buttons Merge (the default, so Return merges), Overwrite and
// Cancel; Escape and the close box cancel.
TEST(QtMessageBox, MergeOverwriteOrCancel) {
    const struct {
        const char* click;  // a button's text, or nullptr for the key
        Qt::Key key;
        BoxAnswer answer;
    } cases[] = {
        {"Merge", Qt::Key_Escape, BoxAnswer::Merge},
        {"Overwrite", Qt::Key_Escape, BoxAnswer::Overwrite},
        {"Cancel", Qt::Key_Escape, BoxAnswer::Cancel},
        {nullptr, Qt::Key_Return, BoxAnswer::Merge},
        {nullptr, Qt::Key_Escape, BoxAnswer::Cancel},
    };
    QtMessageBox boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click != nullptr ? c.click : "key");
        QStringList buttons;
        QString defaultButton;
        QString text;
        QTimer poll;
        // The lambda writes to this pass's locals by reference. The timer is one of them, so it
        // ends with the pass and cannot write to them later.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            poll.stop();
            text = box->text();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
            }
            // With no default button the text stays empty, and the comparison with "Merge" fails
            // instead of a null pointer being followed.
            defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : "";
            if (c.click == nullptr) {
                QTest::keyClick(box, c.key);
                return;
            }
            for (QAbstractButton* b : box->buttons()) {
                // The label must match exactly, mnemonic ampersands included, since this click is
                // what ends the show call.
                if (b->text() == QLatin1String(c.click)) {
                    b->click();
                }
            }
        });
        poll.start(5);
        EXPECT_EQ(boxes.show("crm.txt was changed by another program.\r\nMerge: ...", "",
                             BoxButtons::MergeOverwriteCancel, BoxIcon::Question),
                  c.answer);
        EXPECT_EQ(text, "crm.txt was changed by another program.\nMerge: ...");
        // Sorted so that the check does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Merge", "Overwrite"}));
        EXPECT_EQ(defaultButton, "Merge");
    }
}

TEST(QtMessageBox, RuntimeErrorReport) {
    QtMessageBox boxes;
    const std::string text = runtimeErrorText(70, "LOADCRMF");
    // The last pair presses no button, so the answerer sends its default key, Escape, which must
    // count as Cancel.
    for (auto [press, ok] :
         {std::pair{QMessageBox::Ok, true}, std::pair{QMessageBox::Cancel, false},
          std::pair{QMessageBox::NoButton, false}}) {
        SCOPED_TRACE(static_cast<int>(press));
        SeenBox seen;
        BoxAnswerer answerer(seen, press);
        // True means continue and false means terminate, as the last line of the report tells the
        // user.
        EXPECT_EQ(boxes.showReport(text), ok);
        EXPECT_EQ(seen.title, "Tarnwick");
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);
        EXPECT_EQ(seen.text,
                  "Untrapped Error #70 (Permission denied)\nhas occurred following execution of "
                  "LOADCRMF\n\nPress OK to continue, Cancel to terminate");
    }
}

}  // namespace
}  // namespace tw::ui
