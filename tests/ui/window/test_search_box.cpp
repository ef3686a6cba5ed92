// The search box: a line edit over the history list; choosing an entry reports the entry's own
// text before the line edit shows it.

#include "ui/window/search_box_widget.h"

#include <string>
#include <vector>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

// Drives the search box with simulated keys and clicks and compares the choices it reports. The
// fixture fills the history, sets an edit text and records each reported entry together with what
// the line edit held at that moment, which shows that the report comes before the text changes.
// SetUp also waits until the window is active and the line edit focused, because the focus checks
// depend on both.
struct Choice {
    std::string entry;
    QString editTextThen;  // the line edit's text while the choice is reported
};

class SearchBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.insertItem(0, "Texas");
        box.insertItem(1, "Papua New Guinea");
        box.insertItem(2, "Caf\u00E9");
        // Differs from all three entries, so the first recorded choice can tell the old text from
        // the new.
        box.setEditText("typed");
        QObject::connect(&box, &SearchBoxWidget::entryChosen, [this](const std::string& e) {
            choices.push_back({e, box.lineEdit()->text()});
        });
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.lineEdit()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.lineEdit()->hasFocus(); }));
    }

    // Reads the list widget itself, so the tests compare the entries in displayed order.
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < box.historyList()->count(); ++i) {
            out << box.historyList()->item(i)->text();
        }
        return out;
    }

    SearchBoxWidget box;
    std::vector<Choice> choices;
};

TEST_F(SearchBoxTest, FillsListAndEditText) {
    EXPECT_EQ(box.size(), QSize(400, 200));
    EXPECT_EQ(items(), (QStringList{"Texas", "Papua New Guinea", QString::fromUtf8("Café")}));
    EXPECT_EQ(box.editText(), "typed");
    box.insertItem(1, "middle");
    // Index -1 appends: after "middle" there are four entries, so "last" becomes the fifth.
    box.insertItem(-1, "last");
    EXPECT_EQ(items(), (QStringList{"Texas", "middle", "Papua New Guinea",
                                    QString::fromUtf8("Café"), "last"}));

    box.clear();
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(box.editText(), "");
    // Neither inserting nor clearing entries counts as a choice.
    EXPECT_TRUE(choices.empty());
}

TEST_F(SearchBoxTest, UpAndDownInTheLineEditChooseEntries) {
    QLineEdit* edit = box.lineEdit();
    QTest::keyClick(edit, Qt::Key_Down);  // nothing chosen yet: the first entry
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);  // already at the last entry: no new choice
    QTest::keyClick(edit, Qt::Key_Up);

    // Five keys give four choices: Down reaches entries 0, 1 and 2, the fourth Down has nowhere to
    // go, and Up returns to entry 1.
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].entry, "Texas");
    EXPECT_EQ(choices[0].editTextThen, "typed");
    EXPECT_EQ(choices[1].entry, "Papua New Guinea");
    EXPECT_EQ(choices[1].editTextThen, "Texas");
    EXPECT_EQ(choices[2].entry, "Caf\u00E9");
    EXPECT_EQ(choices[3].entry, "Papua New Guinea");
    EXPECT_EQ(edit->text(), "Papua New Guinea");
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(SearchBoxTest, ClickChoosesEvenTheChosenEntry) {
    QListWidget* list = box.historyList();
    // Item rectangles are in viewport coordinates, so the clicks go to the viewport and not to the
    // list.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    // The current entry does not change here, so a report tied to that change would miss this
    // click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);

    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].entry, "Papua New Guinea");
    EXPECT_EQ(choices[0].editTextThen, "typed");
    EXPECT_EQ(box.lineEdit()->text(), "Papua New Guinea");
    // The list never takes the focus.
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(box.lineEdit()->hasFocus());
}

// A click on an entry moves the focus from another control into the line edit, before the
// choice is reported; a click beside the entries moves nothing.
TEST_F(SearchBoxTest, AClickOnAnEntryPutsTheFocusInTheLineEdit) {
    QWidget window;
    // Done before the window is shown, so that showing the window shows the box too.
    box.setParent(&window);
    auto* other = new QLineEdit(&window);
    // Just below the box, which is 200 pixels high.
    other->move(0, 210);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QListWidget* list = box.historyList();
    bool focusedWhenChosen = false;
    // Asks for the focus during the report; a check after the click could not tell which came
    // first.
    QObject::connect(&box, &SearchBoxWidget::entryChosen,
                     [this, &focusedWhenChosen] { focusedWhenChosen = box.editHasFocus(); });

    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([other] { return other->hasFocus(); }));
    const QRect last = list->visualItemRect(list->item(2));
    // 20 pixels below the last entry there is still list but no entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(last.center().x(), last.bottom() + 20));
    EXPECT_TRUE(other->hasFocus()) << "no entry was clicked";
    EXPECT_TRUE(choices.empty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(focusedWhenChosen);
    EXPECT_TRUE(box.lineEdit()->hasFocus());
    EXPECT_FALSE(other->hasFocus());
    // The box is a fixture member, but a QWidget deletes its children. It has to leave the local
    // window before that is destroyed.
    box.setParent(nullptr);
}

TEST_F(SearchBoxTest, TypingChoosesNothing) {
    QTest::keyClicks(box.lineEdit(), "abc");
    EXPECT_TRUE(choices.empty());
    // The cursor stands after "typed", so the new letters are appended.
    EXPECT_EQ(box.editText(), "typedabc");
    EXPECT_TRUE(box.editHasFocus());
}

}  // namespace
}  // namespace tw::ui
