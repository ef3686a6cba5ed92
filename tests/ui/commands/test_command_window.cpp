// The command handling through the real main window: its list, search box, editor, toolbar,
// shortcuts and status line, with recorded tones, answered message boxes, a set clock and the
// data files in a temporary folder.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/record_text.h"
#include "ui/editor/editor_widget.h"
#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/main_window.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/status_line.h"
#include "ui/window/toolbar.h"

namespace tw::ui {
namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication("test_command_window"));

class CommandWindowTest : public WindowFixture {
protected:
    // Writes the data files, starts the window and waits until it is active. Start-up itself
    // must not beep.
    void open(const char* crm, std::optional<std::string> history = std::nullopt) {
        writeFile(dir / "crm.txt", crm);
        if (history) {
            writeFile(dir / "searchterms.txt", *history);
        }
        WindowFixture::open();
        ASSERT_TRUE(tones.tones.empty());
        ASSERT_EQ(selections, 0);
    }

    void attachHooks(MainWindow& w) override {
        w.setRoutingHooks({{}, [this](int) { ++selections; }});
    }

    ContactListView& list() const { return window->contactList(); }
    SearchBoxWidget& search() const { return window->searchBox(); }
    EditorWidget& editor() const { return window->editor(); }
    std::string status() const { return window->statusLine().text().toStdString(); }
    std::string header() const {
        return list().model()->headerData(0, Qt::Horizontal).toString().toStdString();
    }
    std::vector<int> positions() const {
        std::vector<int> out;
        for (int i = 0; i < list().rowCount(); ++i) {
            out.push_back(list().rowPosition(i));
        }
        return out;
    }
    void clickRow(int row) {
        const QRect r = list().visualRect(list().model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, r.center());
    }
    void submitSearch(const QString& term) {
        QLineEdit* edit = search().lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, term);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    int selections = 0;
};

TEST_F(CommandWindowTest, SelectingARowOfAFilteredListShowsTheRecordOfItsPosition) {
    open(kFiveRecords);
    submitSearch("f");  // four, five
    ASSERT_EQ(positions(), (std::vector<int>{4, 5}));
    tones.tones.clear();
    selections = 0;

    clickRow(1);
    EXPECT_EQ(window->state().cfn, 5);
    EXPECT_EQ(editor().text(), "R5\r\nfive");
    // The click moves the selection and the focus together: one report, one beep.
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(tones.tones, beeps(1));

    // An edit leaves the editor when another row is chosen (a copy of it goes to backup/).
    editor().setPlainText("typed, never saved");
    selections = 0;
    clickRow(0);
    EXPECT_EQ(window->state().cfn, 4);
    EXPECT_EQ(editor().text(), "R4\r\nfour");
    EXPECT_EQ(window->state().table.record(3), "R4\r\nfour");
}

TEST_F(CommandWindowTest, EnterInTheSearchBoxFiltersBeepsPerSelectionAndAddsTheTerm) {
    open(kTwoRecords);
    const std::string statusBefore = status();
    submitSearch("guinea");

    EXPECT_EQ(positions(), std::vector<int>{2});
    EXPECT_EQ(header(), "Matches: 1   \"guinea\"");
    EXPECT_EQ(window->state().cfn, 2);
    EXPECT_EQ(editor().text(), "Tobin Marsh\r\nPapua New Guinea");
    // The command's beep, then one for selecting row 1 and one for giving it the focus mark.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(tones.tones, beeps(3));
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "guinea\r\nTexas\r\nPapua New Guinea");
    ASSERT_EQ(search().historyList()->count(), 3);
    EXPECT_EQ(search().historyList()->item(0)->text(), QStringLiteral("guinea"));
    EXPECT_EQ(status(), statusBefore);
}

TEST_F(CommandWindowTest, EnterWithoutMatchBeepsOnceAndKeepsTheEditor) {
    open(kTwoRecords);
    submitSearch("nowhere");
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(header(), "Matches: 0   \"nowhere\"");
    EXPECT_EQ(editor().text(), "Ada Quell\r\nDallas, Texas");
    EXPECT_EQ(tones.tones, beeps(1));
}

TEST_F(CommandWindowTest, EnterInTheListOrTheEditorIsNoSearch) {
    open(kTwoRecords, "Texas");
    search().lineEdit()->setText("guinea");

    list().setFocus();
    ASSERT_TRUE(list().QTableView::hasFocus());
    QTest::keyClick(&list(), Qt::Key_Return);
    EXPECT_TRUE(tones.tones.empty());
    EXPECT_EQ(positions(), (std::vector<int>{1, 2}));
    EXPECT_EQ(header(), "All Contacts");
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "Texas");

    editor().setFocus();
    const int end = static_cast<int>(editor().textBetween(0, editor().textLength()).size());
    editor().select({end, end});
    QTest::keyClick(editorKeys(editor()), Qt::Key_Return);
    EXPECT_TRUE(tones.tones.empty());
    EXPECT_EQ(editor().text(), "Ada Quell\r\nDallas, Texas\r\n");
    EXPECT_EQ(positions(), (std::vector<int>{1, 2}));
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "Texas");
}

TEST_F(CommandWindowTest, ChoosingAHistoryEntrySetsTheCaptionAndLeavesTheHistoryAlone) {
    const std::string history = "Dallas\r\nPapua New Guinea";
    open(kTwoRecords, history);
    QListWidget* entries = search().historyList();
    ASSERT_EQ(entries->count(), 2);

    const QRect r = entries->visualItemRect(entries->item(1));
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SearchTerm = Papua New Guinea   14:05:09"));
    EXPECT_EQ(positions(), std::vector<int>{2});
    EXPECT_EQ(editor().text(), "Tobin Marsh\r\nPapua New Guinea");
    // The filter's select and focus each beep; the choice itself is silent.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(tones.tones, beeps(2));
    EXPECT_EQ(search().lineEdit()->text(), QStringLiteral("Papua New Guinea"));
    EXPECT_EQ(readFile(dir / "searchterms.txt"), history);
    EXPECT_EQ(entries->count(), 2);

    // The arrow keys in the line edit choose too, at the time of the choice.
    clock.time = LocalTime{2024, 3, 7, 9, 5, 3};
    search().lineEdit()->setFocus();
    QTest::keyClick(search().lineEdit(), Qt::Key_Up);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("SearchTerm = Dallas   09:05:03"));
    EXPECT_EQ(positions(), std::vector<int>{1});
    EXPECT_EQ(readFile(dir / "searchterms.txt"), history);
}

// ---- a toolbar button and its shortcut ---------------------------------------------------

struct ButtonCase {
    const char* name;
    const char* caption;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool listFocused;  // where the keyboard focus is when the command comes
    const char* status;
    const char* crmAfter;
    const char* editorAfter;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonAndShortcutTest : public CommandWindowTest,
                              public ::testing::WithParamInterface<ButtonCase> {
protected:
    // Runs the case once by the button and once by the shortcut, each in a fresh window, and
    // returns what it left: status, tones, crm.txt and the editor text.
    struct Outcome {
        std::string status;
        Tones tones;
        std::string crm;
        std::string editor;
    };
    Outcome run(bool byButton) {
        const ButtonCase& c = GetParam();
        window.reset();
        tones.tones.clear();
        selections = 0;
        open(kTwoRecords);
        QWidget* target = search().lineEdit();
        if (c.listFocused) {
            target = &list();
        }
        target->setFocus();
        if (byButton) {
            QToolButton* b = button(c.caption);
            EXPECT_NE(b, nullptr);
            if (b != nullptr) {
                QTest::mouseClick(b, Qt::LeftButton);
            }
        } else {
            QTest::keyClick(target, c.key, c.modifiers);
        }
        return {status(), tones.tones, readFile(dir / "crm.txt"), editor().text()};
    }
};

TEST_P(ButtonAndShortcutTest, DoTheSame) {
    const ButtonCase& c = GetParam();
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "button" : "shortcut");
        const Outcome o = run(byButton);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.tones, beeps(1));
        EXPECT_EQ(o.crm, c.crmAfter);
        EXPECT_EQ(o.editor, c.editorAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ButtonAndShortcutTest,
    ::testing::Values(
        ButtonCase{"Save", "Save", Qt::Key_S, Qt::ControlModifier, false, "Ada Quell saved",
                   kTwoRecords, "Ada Quell\r\nDallas, Texas"},
        ButtonCase{"ShowAll", "Show All", Qt::Key_E, Qt::ControlModifier, false,
                   "All CRM.txt Loaded in Editor", kTwoRecords, kTwoRecords},
        // The question is answered No (the fake's default answer is not Yes): nothing is
        // written, so the status line confirms nothing.
        ButtonCase{"SaveAll", "Save All", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false,
                   "", kTwoRecords, "Ada Quell\r\nDallas, Texas"},
        // With the focus in the list, record 1 goes; the editor then shows the new record 1.
        ButtonCase{"Delete", "Delete", Qt::Key_Delete, Qt::ControlModifier, true, "",
                   "Tobin Marsh\r\nPapua New Guinea", "Tobin Marsh\r\nPapua New Guinea"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandWindowTest, ExitButtonBeepsAndClosesWithBackupAndSettings) {
    open(kTwoRecords);
    ASSERT_EQ(listFolder(dir / "backup"), std::vector<std::string>{});
    QTest::mouseClick(button("Exit"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tones.tones, beeps(1));
    const std::vector<std::string> backups = listFolder(dir / "backup");
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_EQ(readFile(dir / "backup" / backups[0]), kTwoRecords);
    EXPECT_NE(readFile(dir / "tarnwick.ini"), "");
}

TEST_F(CommandWindowTest, MuteShortcutIsHeardAndSilencesTheNextCommand) {
    open(kTwoRecords);
    QTest::keyClick(search().lineEdit(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(status(), "Mute is ON");
    QTest::mouseClick(button("Show All"), Qt::LeftButton);
    EXPECT_EQ(status(), "All CRM.txt Loaded in Editor");
    EXPECT_EQ(tones.tones, beeps(1));
    QTest::keyClick(&editor(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(status(), "Mute is OFF");
    EXPECT_EQ(tones.tones, beeps(2));
}

}  // namespace
}  // namespace tw::ui
