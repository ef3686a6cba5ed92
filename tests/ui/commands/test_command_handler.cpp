// The main window's command handling against the real core, files in a temporary folder, and
// the real contact list, search box and editor widgets, with recorded tones and status texts.
// The list reports every selection to the handler at once, as in the main window.

#include "ui/commands/command_handler.h"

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
#include <QWidget>

#include <gtest/gtest.h>

#include "search/contact_list.h"
#include "search/search_history.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "ui/editor/editor_widget.h"
#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/search_box_widget.h"

namespace tw::ui {
namespace {

using test::CoreHarness;
using test::FileSizeLimit;

// Registering at namespace scope runs the call during static initialisation, before the tests
// start, so GoogleTest sets the environment up ahead of the first test; widgets need a
// QApplication by then. GoogleTest owns and deletes the object, so the pointer is kept just to
// have something to initialise.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication("test_command_handler"));

// Tests act on `handler` directly, through command(), enterPressed() or historyChosen(), or change
// the list so that its signal reaches rowSelected(). They then compare the files in `dir`, the
// table in core.state, the widgets, and what was recorded in core.status, core.box, tones and the
// counters below.
class CommandHandlerTest : public ::testing::Test {
protected:
    CommandHandlerTest() : core(dir.path()) {
        window.resize(900, 600);
        box.setGeometry(10, 10, 400, 200);
        list.setGeometry(10, 220, 400, 370);
        editor.setGeometry(415, 10, 475, 580);
        QObject::connect(&list, &ContactListView::rowSelected, [this](int row) {
            // The gate keeps list changes made while a test is being prepared from reaching the
            // handler, where a selection would move CFN, replace the editor's text and beep.
            // `selections` counts just the signals passed on, so it can be compared with the
            // tones.
            if (routeSelections) {
                ++selections;
                handler.rowSelected(row);
            }
        });
        // A model reset marks a refill of the list, so a test can tell an untouched list from one
        // filled again with the same rows. The count runs on through start(), so tests compare it
        // with a value taken beforehand.
        QObject::connect(list.model(), &QAbstractItemModel::modelReset, [this] { ++fills; });
        QObject::connect(box.historyList()->model(), &QAbstractItemModel::modelReset,
                         [this] { ++historyReloads; });
    }

    // Start-up as the window does it, before the handler is attached: load, list, history,
    // record CFN in the editor. Afterwards status texts and tones start empty.
    void start(const char* crm) {
        // The file has to be in place before LOADCRMF reads it, and the table filled before
        // DISPLAYC and recordAt use it. CFN is not set here: a test that sets it first chooses
        // which record the editor opens with, as the delete cases do.
        writeFile(dir / "crm.txt", crm);
        routeSelections = false;
        LOADCRMF(core.state, core.ctx);
        DISPLAYC(core.state, list);
        LOADCOMB(core.state, core.ctx, box);
        editor.setText(recordAt(core.state, core.ctx, core.state.cfn, "test"));
        routeSelections = true;
        // Boxes shown, captions and error reports are not cleared here, so a test that calls
        // start() in a loop and checks boxes clears core.box.shown itself.
        core.status.texts.clear();
        tones.tones.clear();
        selections = 0;
    }

    // Shows the window and gives `w` the keyboard focus.
    void focusOn(QWidget& w) {
        // A widget gains keyboard focus only in an active window, so the window is shown and
        // waited for first. A failed ASSERT leaves just this helper: the test is marked as failed,
        // but its caller carries on.
        if (!window.isVisible()) {
            window.show();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        w.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.hasFocus(); }));
    }

    std::string crm() const { return readFile(dir / "crm.txt"); }
    // Gives the record number behind each row, top to bottom. Rows count from 0 and record numbers
    // from 1, so an unfiltered list of three gives 1, 2, 3, and a filtered one may give 1, 3, 5.
    std::vector<int> positions() const {
        std::vector<int> out;
        for (int i = 0; i < list.rowCount(); ++i) {
            out.push_back(list.rowPosition(i));
        }
        return out;
    }
    std::vector<std::string> historyEntries() const {
        std::vector<std::string> out;
        for (int i = 0; i < box.historyList()->count(); ++i) {
            out.push_back(box.historyList()->item(i)->text().toStdString());
        }
        return out;
    }
    // The texts in the order the boxes appeared; captions and buttons are left out, so a test that
    // cares about them reads core.box.shown.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : core.box.shown) {
            out.push_back(b.text);
        }
        return out;
    }

    // Declaration order matters from here on: `core` is built from dir.path(), and `handler` at
    // the end binds references to the members above it. Moving one below its user would hand out
    // something not yet constructed.
    TempDir dir;
    CoreHarness core;
    FakeTones tones;
    QWidget window;
    // These widgets are children of `window`, which deletes them when it is destroyed; the
    // references just give them names, and deleting them here as well would free them twice.
    ContactListView& list = *new ContactListView(&window);
    SearchBoxWidget& box = *new SearchBoxWidget(&window);
    EditorWidget& editor = *new EditorWidget(&window);
    QLineEdit& otherWidget = *new QLineEdit(&window);
    // What the handler is told when it asks whether the search box has the focus. The Enter tests
    // set it instead of moving the real focus, whereas Delete looks at the widgets' real focus and
    // needs focusOn().
    bool focusInSearch = false;
    std::string searchText;
    std::vector<QString> captions;
    int closes = 0;
    int selections = 0;
    int fills = 0;
    int historyReloads = 0;
    bool routeSelections = true;
    // The lambdas read searchText and focusInSearch at the moment the handler asks, so a test can
    // set them after the fixture is built. The caption and the closing of the window are recorded
    // rather than carried out.
    CommandHandler handler{
        CommandTargets{core.state, core.ctx, tones, editor, list, box,
                       [this] { return searchText; }, [this] { return focusInSearch; },
                       [this](const QString& c) { captions.push_back(c); }, [this] { ++closes; }}};
};

// ---- every command: its tones, status texts, boxes and window ending --------------------

struct CommandCase {
    // Also becomes part of the generated test's name, so it must be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    int id;
    // Tones in the order they sound. A tone that stays in the muted list too, such as the one for
    // a failed find, is one that muting does not suppress.
    Tones tonesUnmuted;
    std::vector<std::string> statusUnmuted;  // every text given to the status line, in order
    Tones tonesMuted;
    std::vector<std::string> statusMuted;
    std::vector<std::string> boxes;  // texts of the message boxes shown
    // Defaults to 0 so that just the Exit row has to state it.
    int closes = 0;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the struct as raw bytes instead of the command's name.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter pairs a row of the table with the mute flag, so each command runs once heard and
// once muted from the same expectations.
class CommandTableTest : public CommandHandlerTest,
                         public ::testing::WithParamInterface<std::tuple<CommandCase, bool>> {};

// start() empties the recorded tones and texts, so what is compared below comes from the one
// command. Comparing whole lists also catches an extra tone or text, not just a missing one.
TEST_P(CommandTableTest, BeepsStatusAndBoxes) {
    const auto& [c, muted] = GetParam();
    start(kTwoRecords);
    core.state.mute = muted ? 1 : 0;
    core.state.findDirection = 0;
    // Closes the dialog of the find commands, so their find term is empty.
    FindDialogAnswer closeDialog(std::nullopt);
    handler.command(c.id);

    EXPECT_EQ(tones.tones, muted ? c.tonesMuted : c.tonesUnmuted);
    EXPECT_EQ(core.status.texts, muted ? c.statusMuted : c.statusUnmuted);
    EXPECT_EQ(boxTexts(), c.boxes);
    EXPECT_EQ(closes, c.closes);
    // A command that fails reports here instead of stopping the test, so an unexpected failure has
    // to be looked for.
    EXPECT_TRUE(core.errorReport.reports.empty());
    // Save writes the unchanged record back; nothing else touches the file.
    EXPECT_EQ(crm(), kTwoRecords);
}

// The title line of the first record in kTwoRecords, which start() puts in the editor, followed by
// the confirmation.
const std::string kSaved = "Ada Quell saved";
// No text was given to the status line, so the old one stays. That differs from {""} in the table,
// which means one empty text was given and the line was cleared.
const std::vector<std::string> kUnchanged;

// Twenty rows, each with both mute values, make forty tests. The window is not shown here, so the
// list has no focus and the Delete row meets the refusal. The ids without a command must leave
// tones, status, boxes and file alone.
INSTANTIATE_TEST_SUITE_P(
    AllIds, CommandTableTest,
    ::testing::Combine(
        ::testing::Values(
            CommandCase{"Save", cmd::kSave, {kBeep}, {kSaved}, {}, {kSaved}, {}},
            // The new row's selection and its focus mark each show the record with a beep.
            CommandCase{"New", cmd::kNew, {kBeep, kBeep}, {"New Contact"}, {}, {"New Contact"}, {}},
            CommandCase{"Delete",
                        cmd::kDelete,
                        {kBeep},
                        {""},
                        {},
                        {""},
                        {"Delete Allowed Only on Main List"}},
            CommandCase{"InsertDelimiter", cmd::kInsertDelimiter, {kBeep}, {""}, {}, {""}, {}},
            CommandCase{"ShowAll",
                        cmd::kShowAll,
                        {kBeep},
                        {"All CRM.txt Loaded in Editor"},
                        {},
                        {"All CRM.txt Loaded in Editor"},
                        {}},
            CommandCase{"All", cmd::kAll, {}, kUnchanged, {}, kUnchanged, {}},
            // The question is answered No (the fake's default answer is not Yes): nothing is
            // written, so nothing is confirmed.
            CommandCase{
                "SaveAll", cmd::kSaveAll, {kBeep}, {""}, {}, {""}, {"Update All CRM Data?"}},
            CommandCase{"Exit", cmd::kExit, {kBeep}, kUnchanged, {}, kUnchanged, {}, 1},
            CommandCase{"Mute", cmd::kMute, {kBeep}, {"Mute is ON"}, {kBeep}, {"Mute is OFF"}, {}},
            CommandCase{"InsertDate", cmd::kInsertDate, {kBeep}, {""}, {}, {""}, {}},
            CommandCase{"FocusEditor", cmd::kFocusEditor, {}, kUnchanged, {}, kUnchanged, {}},
            // The dialog is closed, so the find term is empty and the find gives its tone.
            CommandCase{
                "FindUp", cmd::kFindUp, {kNotFound}, kUnchanged, {kNotFound}, kUnchanged, {}},
            CommandCase{"FindDown", cmd::kFindDown, {kNotFound}, {""}, {kNotFound}, {""}, {}},
            // "TWC" is not in the editor: the find's own tone follows, heard even when muted.
            CommandCase{"FindNext",
                        cmd::kFindNext,
                        {kBeep, kNotFound},
                        kUnchanged,
                        {kNotFound},
                        kUnchanged,
                        {}},
            CommandCase{"IdOk", cmd::kOk, {}, kUnchanged, {}, kUnchanged, {}},
            CommandCase{"IdCancel", 2, {}, kUnchanged, {}, kUnchanged, {}},
            CommandCase{"SearchBox", 500, {}, kUnchanged, {}, kUnchanged, {}},
            CommandCase{"Toolbar", 503, {}, kUnchanged, {}, kUnchanged, {}},
            CommandCase{"Unassigned508", 508, {}, kUnchanged, {}, kUnchanged, {}},
            CommandCase{"Unassigned520", 520, {}, kUnchanged, {}, kUnchanged, {}}),
        ::testing::Bool()),
    [](const auto& info) {
        // Builds names such as Save_Muted and Save_Unmuted, so one combination can be run with a
        // test filter and a failure names its command rather than an index.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Muted" : "_Unmuted");
    });

// ---- Save ------------------------------------------------------------------------------

TEST_F(CommandHandlerTest, SaveShowsTheTitleWithoutItsSpacesAndWritesTheFile) {
    struct Case {
        const char* editorText;
        const char* status;
    };
    // Spaces around the title are dropped from the status text, but tabs are kept: "\tTabbed\t "
    // loses just its last space. The title ends at the first line break, so the body does not
    // reach the status line.
    const Case cases[] = {
        {"  Ada Q.  \r\nDallas", "Ada Q. saved"},
        {"\tTabbed\t \r\nx", "\tTabbed\t saved"},
        {"Single line", "Single line saved"},
        {"Name\r\n\r\nbody\r\n", "Name saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editorText);
        start(kTwoRecords);
        // CFN counts from 1 and the table from 0, so record 2 is table.record(1) below. Saving the
        // second record also shows that the first stays as it was in the file.
        core.state.cfn = 2;
        editor.setText(c.editorText);
        handler.command(cmd::kSave);
        EXPECT_EQ(core.status.last(), c.status);
        EXPECT_EQ(core.state.table.record(1), c.editorText);
        // The trimming is for the status text alone: table and file hold the editor's text
        // exactly, with its outer spaces and, in the last case, its final line break.
        EXPECT_EQ(crm(), std::string("Ada Quell\r\nDallas, Texas\r\n++++\r\n") + c.editorText);
        EXPECT_TRUE(core.box.shown.empty());
    }
}

// A refused save writes nothing, so the status line does not claim "... saved": it is cleared.
TEST_F(CommandHandlerTest, SaveRefusedClaimsNoSave) {
    struct Case {
        const char* name;
        const char* crm;
        bool showAllFirst;
        const char* editorText;
    };
    // "a++++b" contains the record delimiter's signs, and the whole file of two records contains a
    // real delimiter; either would break the rule that one record is stored at a time. The second
    // case has no editor text because Show All supplies it.
    const Case cases[] = {
        {"plus signs inside a line", kTwoRecords, false, "a++++b"},
        {"whole file after Show All", kTwoRecords, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.crm);
        core.box.shown.clear();
        if (c.showAllFirst) {
            handler.command(cmd::kShowAll);
        } else {
            editor.setText(c.editorText);
        }
        handler.command(cmd::kSave);
        ASSERT_EQ(core.box.shown.size(), 1U);
        EXPECT_EQ(core.box.shown[0].text, "Cannot Save!");
        // Checked before last(), so that a status line that received no text at all stops the test
        // here instead of asking for the last of none.
        ASSERT_FALSE(core.status.texts.empty());
        EXPECT_EQ(core.status.last(), "");
        EXPECT_EQ(crm(), c.crm);
        // The refusal has to come before the table is changed too, or a later save would write the
        // rejected text.
        EXPECT_EQ(core.state.table.record(0), "Ada Quell\r\nDallas, Texas");
    }
}

// A save whose write fails is reported by the error report and is not confirmed.
TEST_F(CommandHandlerTest, FailedSaveIsNotConfirmed) {
    start(kTwoRecords);
    // 4096 characters cannot fit under the 1024-byte limit set below, so the write fails. The
    // limit lives in its own block so that it covers the save and not the checks after it.
    editor.setText(std::string(4096, 'x'));
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        handler.command(cmd::kSave);
    }
    EXPECT_EQ(core.errorReport.reports,
              std::vector<std::string>{runtimeErrorText(err::kDiskFull, "SAVECFN")});
    // The old content is still complete, so the failed write neither cut the file short nor left
    // part of the new text in it.
    EXPECT_EQ(crm(), kTwoRecords);
    ASSERT_FALSE(core.status.texts.empty());
    EXPECT_EQ(core.status.last(), "");
}

// With a single record the whole file holds no delimiter, so after Show All the editor's text is
// still one valid record and Save accepts it. With two records the same steps end in "Cannot
// Save!".
TEST_F(CommandHandlerTest, SaveAfterShowAllWithOneRecordStoresIt) {
    start("Solo\r\nbody");
    handler.command(cmd::kShowAll);
    editor.setText("Solo Two\r\nbody");
    handler.command(cmd::kSave);
    EXPECT_TRUE(core.box.shown.empty());
    EXPECT_EQ(core.status.last(), "Solo Two saved");
    EXPECT_EQ(crm(), "Solo Two\r\nbody");
}

// In a filtered list Save retitles the row that shows record CFN, not row number CFN, which may
// show another record.
TEST_F(CommandHandlerTest, SaveRetitlesTheRowShowingTheRecord) {
    start(kFiveRecords);
    core.state.searchTerm = "e";  // one, three, five
    SEARCH(core.state, list);
    ASSERT_EQ(positions(), (std::vector<int>{1, 3, 5}));
    // Row 1 of the filtered list shows record 3, and the selection signal carries that to CFN.
    // Using CFN as a row number would reach the third row, which shows R5, and retitle the wrong
    // contact.
    list.setRowState(1, kRowSelected, kRowSelected);
    ASSERT_EQ(core.state.cfn, 3);

    editor.setText("Three renamed\r\nthree");
    handler.command(cmd::kSave);

    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"R1", "Three renamed", "R5"}));
    EXPECT_EQ(core.status.last(), "Three renamed saved");
    EXPECT_EQ(crm(),
              "R1\r\none\r\n++++\r\nR2\r\ntwo\r\n++++\r\nThree renamed\r\nthree\r\n++++\r\n"
              "R4\r\nfour\r\n++++\r\nR5\r\nfive");
}

// ---- Save All --------------------------------------------------------------------------

TEST_F(CommandHandlerTest, SaveAllYesWritesTheEditorTextAndReloads) {
    start(kTwoRecords);
    core.box.answers = {BoxAnswer::Yes};
    // The delimiter at the start and the loose "++" at the end must not become records or text:
    // what remains is "Alpha\r\nline", "Beta" and "Gamma", and the file gets two delimiters,
    // between the three records.
    editor.setText("\r\n++++\r\nAlpha\r\nline\r\n++++\r\nBeta\r\n++++\r\nGamma++");
    handler.command(cmd::kSaveAll);

    EXPECT_EQ(tones.tones, Tones{kBeep});
    EXPECT_EQ(crm(), "Alpha\r\nline\r\n++++\r\nBeta\r\n++++\r\nGamma");
    EXPECT_EQ(test::recordsOf(core.state.table),
              (std::vector<std::string>{"Alpha\r\nline", "Beta", "Gamma"}));
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(positions(), (std::vector<int>{1, 2, 3}));
    // The order matters: the reload reports its record count first, and the confirmation follows,
    // so the confirmation is what stays on the status line.
    EXPECT_EQ(core.status.texts,
              (std::vector<std::string>{"Records: 3", "Editor Content saved to crm.txt"}));
}

// Save All that leaves fewer records than CFN brings CFN into the table, so the next Save
// stores the editor's text instead of raising the out-of-range report.
TEST_F(CommandHandlerTest, SaveAllOfAShorterFileKeepsCfnInTheTable) {
    start(kFiveRecords);
    list.setRowState(4, kRowSelected, kRowSelected);
    ASSERT_EQ(core.state.cfn, 5);
    core.box.answers = {BoxAnswer::Yes};
    editor.setText("A\r\nalpha\r\n++++\r\nB\r\nbeta");
    handler.command(cmd::kSaveAll);
    EXPECT_EQ(crm(), "A\r\nalpha\r\n++++\r\nB\r\nbeta");
    // CFN was 5 and the new file has two records, so it comes down to 2, the last one. The save
    // below then changes Beta's record, not the first.
    EXPECT_EQ(core.state.cfn, 2);

    editor.setText("B\r\nbeta, edited");
    handler.command(cmd::kSave);
    EXPECT_TRUE(core.errorReport.reports.empty());
    EXPECT_EQ(core.status.last(), "B saved");
    EXPECT_EQ(crm(), "A\r\nalpha\r\n++++\r\nB\r\nbeta, edited");
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CommandHandlerTest, SaveAllNoChangesNothing) {
    start(kTwoRecords);
    core.box.answers = {BoxAnswer::No};
    editor.setText("Other");
    handler.command(cmd::kSaveAll);

    ASSERT_EQ(core.box.shown.size(), 1U);
    EXPECT_EQ(core.box.shown[0].caption, "Update CRM");
    EXPECT_EQ(core.box.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(crm(), kTwoRecords);
    // The table is checked as well as the file, since "Other" would have made it a single record.
    EXPECT_EQ(core.state.table.count(), 2U);
    // Nothing was written, so the status line is cleared rather than confirming a save.
    EXPECT_EQ(core.status.texts, std::vector<std::string>{""});
}

// ---- New -------------------------------------------------------------------------------

TEST_F(CommandHandlerTest, NewTwiceAddsTwoRecordsAndShowsTheLast) {
    start(kTwoRecords);
    handler.command(cmd::kNew);
    handler.command(cmd::kNew);

    EXPECT_EQ(
        test::recordsOf(core.state.table),
        (std::vector<std::string>{"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea",
                                  "New Entry", "New Entry"}));
    // Two records plus two new ones, with CFN following the latest. The editor shows the bare
    // record text, while the row's title below also carries the date from the context's fixed
    // clock.
    EXPECT_EQ(core.state.cfn, 4);
    EXPECT_EQ(editor.text(), "New Entry");
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.rowTitle(2), "New Entry \r\nDate: 03-07-2024");
    EXPECT_EQ(list.rowTitle(3), "New Entry \r\nDate: 03-07-2024");
    EXPECT_EQ(positions(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.rowState(3), kRowSelected | kRowFocused);
    // New itself is silent; the selection and the focus it gives the new row each beep.
    EXPECT_EQ(selections, 4);
    EXPECT_EQ(tones.tones, beeps(4));
    EXPECT_EQ(core.status.texts, (std::vector<std::string>{"New Contact", "New Contact"}));
    EXPECT_EQ(crm(), kTwoRecords);  // nothing is written
}

// ---- Delete ----------------------------------------------------------------------------

TEST_F(CommandHandlerTest, DeleteCases) {
    struct Case {
        const char* name;
        const char* crm;
        std::int32_t cfn;
        bool listFocused;
        std::vector<std::string> records;
        std::int32_t cfnAfter;
        const char* fileAfter;
        std::vector<std::string> boxes;
        // The editor shows record CFN after a delete, not the deleted text.
        const char* editorAfter;
    };
    // After deleting record 5 of five, CFN 5 would lie past the end, so it becomes 4. After
    // deleting record 4, CFN 4 is still valid and now names the former record 5; after record 2,
    // CFN 2 names the former record 3. With the editor focused, the box appears and nothing is
    // removed.
    const Case cases[] = {
        {"with the editor focused",
         kFiveRecords,
         3,
         false,
         {"R1\r\none", "R2\r\ntwo", "R3\r\nthree", "R4\r\nfour", "R5\r\nfive"},
         3,
         kFiveRecords,
         {"Delete Allowed Only on Main List"},
         "R3\r\nthree"},
        {"the last of five",
         kFiveRecords,
         5,
         true,
         {"R1\r\none", "R2\r\ntwo", "R3\r\nthree", "R4\r\nfour"},
         4,
         "R1\r\none\r\n++++\r\nR2\r\ntwo\r\n++++\r\nR3\r\nthree\r\n++++\r\nR4\r\nfour",
         {},
         "R4\r\nfour"},
        {"record 4 of five: CFN stays, now equal to the count",
         kFiveRecords,
         4,
         true,
         {"R1\r\none", "R2\r\ntwo", "R3\r\nthree", "R5\r\nfive"},
         4,
         "R1\r\none\r\n++++\r\nR2\r\ntwo\r\n++++\r\nR3\r\nthree\r\n++++\r\nR5\r\nfive",
         {},
         "R5\r\nfive"},
        {"record 2 of five",
         kFiveRecords,
         2,
         true,
         {"R1\r\none", "R3\r\nthree", "R4\r\nfour", "R5\r\nfive"},
         2,
         "R1\r\none\r\n++++\r\nR3\r\nthree\r\n++++\r\nR4\r\nfour\r\n++++\r\nR5\r\nfive",
         {},
         "R3\r\nthree"},
        // The table's record 1 becomes "New Entry"; file, list and editor stay as they were.
        {"the only record",
         "Only\r\nme",
         1,
         true,
         {"New Entry"},
         1,
         "Only\r\nme",
         {},
         "Only\r\nme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before start(), which loads record CFN into the editor; set afterwards, the editor
        // would hold another record than the one being deleted.
        core.state.cfn = c.cfn;
        start(c.crm);
        core.box.shown.clear();
        // The two operands have different types, so one is cast to their common base class for the
        // conditional expression to compile.
        focusOn(c.listFocused ? static_cast<QWidget&>(list) : editor);
        handler.command(cmd::kDelete);

        EXPECT_EQ(test::recordsOf(core.state.table), c.records);
        EXPECT_EQ(core.state.cfn, c.cfnAfter);
        EXPECT_EQ(crm(), c.fileAfter);
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_EQ(editor.text(), c.editorAfter);
        // The cleared status line and the single beep are the same whether the delete was carried
        // out or refused.
        EXPECT_EQ(core.status.last(), "");
        EXPECT_EQ(tones.tones, Tones{kBeep});
        EXPECT_EQ(list.rowCount(), static_cast<int>(c.records.size()));
    }
}

// ---- Mute ------------------------------------------------------------------------------

TEST_F(CommandHandlerTest, MuteToggleSilencesLaterCommandsButIsAlwaysHeard) {
    start(kTwoRecords);
    handler.command(cmd::kMute);
    EXPECT_EQ(core.state.mute, 1);
    EXPECT_EQ(core.status.last(), "Mute is ON");
    handler.command(cmd::kSave);
    handler.command(cmd::kShowAll);
    // Save and Show All add nothing while muted, so the one tone is from the switch to muted.
    EXPECT_EQ(tones.tones, Tones{kBeep});  // only the toggle's own tone

    handler.command(cmd::kMute);
    EXPECT_EQ(core.state.mute, 0);
    EXPECT_EQ(core.status.last(), "Mute is OFF");
    handler.command(cmd::kShowAll);
    // One beep from muting, one from unmuting and one from the Show All that follows.
    EXPECT_EQ(tones.tones, beeps(3));
}

// The toggle does not reset an unusual value: 2 becomes 3, not 0 or 1. Since 3 is not zero it
// still counts as muted, so Show All adds no tone to the toggle's own.
TEST_F(CommandHandlerTest, MuteValueTwoBecomesThreeAndStaysMuted) {
    start(kTwoRecords);
    core.state.mute = 2;
    handler.command(cmd::kMute);
    EXPECT_EQ(core.state.mute, 3);
    EXPECT_EQ(core.status.last(), "Mute is ON");
    handler.command(cmd::kShowAll);
    EXPECT_EQ(tones.tones, Tones{kBeep});
}

// ---- Enter in the search box -----------------------------------------------------------

TEST_F(CommandHandlerTest, EnterInSearchBoxFiltersBeepsAndAddsTheTerm) {
    start(kTwoRecords);
    // The file is empty although the box already offers two terms. The content checked later
    // therefore shows that the whole list is written out, with the new term on top.
    ASSERT_EQ(readFile(dir / "searchterms.txt"), "");
    focusInSearch = true;
    searchText = "guinea";
    handler.enterPressed();

    EXPECT_EQ(positions(), std::vector<int>{2});
    EXPECT_EQ(list.headerText(), "Matches: 1   \"guinea\"");
    // "guinea" matches record 2 regardless of case. The filter selects its first row, and that
    // selection sets CFN and brings the record into the editor.
    EXPECT_EQ(core.state.cfn, 2);
    EXPECT_EQ(editor.text(), "Tobin Marsh\r\nPapua New Guinea");
    // The command's beep, then one each for the filter selecting row 1 and giving it the focus.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(tones.tones, beeps(3));
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "guinea\r\nTexas\r\nPapua New Guinea");
    EXPECT_EQ(historyEntries(), (std::vector<std::string>{"guinea", "Texas", "Papua New Guinea"}));
    EXPECT_EQ(box.editText(), "guinea");
    EXPECT_EQ(core.state.searchTerm, "guinea");
    EXPECT_TRUE(core.status.texts.empty());
}

TEST_F(CommandHandlerTest, EnterInSearchBoxCases) {
    struct Case {
        const char* term;
        int rows;
        const char* editorAfter;
        const char* historyFile;
        int beeps;
    };
    const Case cases[] = {
        // No match: only the command's beep; the editor keeps its text; the term is still new.
        {"zzz", 0, "Ada Quell\r\nDallas, Texas", "zzz\r\nTexas\r\nPapua New Guinea", 1},
        // Already among the terms shown (ignoring case): the file is not touched. The command's
        // beep and one each for the select and the focus of the match.
        {"TEXAS", 1, "Ada Quell\r\nDallas, Texas", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        start(kTwoRecords);
        // The previous case may have added its term to the file and start() has loaded it.
        // Emptying the file and loading the box again gives each case the same starting terms.
        writeFile(dir / "searchterms.txt", "");
        LOADCOMB(core.state, core.ctx, box);
        selections = 0;
        focusInSearch = true;
        searchText = c.term;
        handler.enterPressed();
        EXPECT_EQ(list.rowCount(), c.rows);
        EXPECT_EQ(editor.text(), c.editorAfter);
        EXPECT_EQ(tones.tones, beeps(c.beeps));
        EXPECT_EQ(readFile(dir / "searchterms.txt"), c.historyFile);
    }
}

TEST_F(CommandHandlerTest, EnterWithTheFocusElsewhereDoesNothing) {
    start(kTwoRecords);
    // start() has already filled the list, so just a change from this value would show that Enter
    // filtered it.
    const int fillsBefore = fills;
    focusInSearch = false;
    searchText = "guinea";
    handler.enterPressed();

    EXPECT_TRUE(tones.tones.empty());
    EXPECT_EQ(fills, fillsBefore);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.headerText(), "All Contacts");
    EXPECT_EQ(core.state.searchTerm, "Texas");
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "");
    EXPECT_EQ(selections, 0);
}

// ---- history choice --------------------------------------------------------------------

TEST_F(CommandHandlerTest, HistoryChoiceSetsCaptionFiltersAndLeavesTheHistoryAlone) {
    // Written before start() so that the box loads these terms. \xFC is the single Windows-1252
    // byte for ü, which lets the end of the test check its conversion.
    writeFile(dir / "searchterms.txt", "Z\xFCrich\r\nPapua New Guinea");
    start(kTwoRecords);
    // Loading the history at start-up counts as a reload, so the number is taken here and must not
    // grow when a term is chosen.
    const int reloads = historyReloads;
    const std::vector<std::string> entries = historyEntries();
    handler.historyChosen("Papua New Guinea");

    ASSERT_EQ(captions.size(), 1U);
    EXPECT_EQ(captions[0], QStringLiteral("SearchTerm = Papua New Guinea   14:05:09"));
    EXPECT_EQ(positions(), std::vector<int>{2});
    EXPECT_EQ(core.state.cfn, 2);
    EXPECT_EQ(core.state.searchTerm, "Papua New Guinea");
    EXPECT_EQ(editor.text(), "Tobin Marsh\r\nPapua New Guinea");
    // The filter's select and focus each beep; the choice itself does not.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(tones.tones, beeps(2));
    EXPECT_EQ(readFile(dir / "searchterms.txt"), "Z\xFCrich\r\nPapua New Guinea");
    EXPECT_EQ(historyReloads, reloads);
    EXPECT_EQ(historyEntries(), entries);

    // A term from a Windows-1252 history reaches the caption as its own characters.
    ASSERT_EQ(entries.front(), "Z\u00FCrich");
    handler.historyChosen(entries.front());
    ASSERT_EQ(captions.size(), 2U);
    EXPECT_EQ(captions[1], QString::fromUtf8("SearchTerm = Z\u00FCrich   14:05:09"));
    // No record contains this term, so the filter leaves an empty list, yet the caption is still
    // set.
    EXPECT_EQ(list.rowCount(), 0);
}

// ---- list selection --------------------------------------------------------------------

TEST_F(CommandHandlerTest, SelectingARowShowsItsRecordAndDropsTheEdit) {
    start(kFiveRecords);
    // SEARCH selects a row by itself; with the route closed, CFN and the editor stay as start()
    // left them, and the selection below is the first the handler sees.
    routeSelections = false;
    core.state.searchTerm = "F";  // "four" and "five": rows 0 and 1 hold records 4 and 5
    SEARCH(core.state, list);
    routeSelections = true;
    tones.tones.clear();
    editor.setText("edited, not saved");

    list.setRowState(1, kRowSelected, kRowSelected);
    EXPECT_EQ(core.state.cfn, 5);
    EXPECT_EQ(editor.text(), "R5\r\nfive");
    EXPECT_EQ(tones.tones, Tones{kBeep});
    // The table still holds the original text, so selecting a row discards the edit rather than
    // storing it in a record.
    EXPECT_EQ(core.state.table.record(4), "R5\r\nfive");
}

// ---- unread crm.txt --------------------------------------------------------------------

TEST_F(CommandHandlerTest, RecordCommandsOnAnUnreadFileSayTheFileIsKept) {
    struct Case {
        const char* name;
        int id;
        BoxAnswer answer;
    };
    // Save All asks its question first and needs Yes: with No it would stop there, and the kept
    // file would prove nothing about the unread state.
    const Case cases[] = {
        {"Save", cmd::kSave, BoxAnswer::Ok},
        {"Save All", cmd::kSaveAll, BoxAnswer::Yes},
        {"Delete", cmd::kDelete, BoxAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kTwoRecords);
        core.state.contactFileUnread = true;
        core.box.answers = {c.answer};
        // Delete is refused with a different message unless the list has the focus, so without
        // this its case would not reach the check for the unread file.
        focusOn(list);
        editor.setText("Changed\r\ntext");
        handler.command(c.id);
        EXPECT_EQ(core.status.last(), kUnreadFileMessage);
        EXPECT_EQ(crm(), kTwoRecords);
    }
}

// ---- inserts, focus and find -----------------------------------------------------------

TEST_F(CommandHandlerTest, InsertsLandAtTheCaretWithTheClockOfTheContext) {
    start(kTwoRecords);
    editor.setText("Ada\r\nrest");
    editor.select({3, 3});
    handler.command(cmd::kInsertDelimiter);
    // The caret stood after "Ada", so the insert is "\r\n++++\r\n\r\n", and the line break that
    // was already before "rest" follows it. That makes three line breaks after the plus signs.
    EXPECT_EQ(editor.text(), "Ada\r\n++++\r\n\r\n\r\nrest");

    editor.setText("x");
    editor.select({1, 1});
    handler.command(cmd::kInsertDate);
    EXPECT_EQ(editor.text(), "x\r\nDiscussion: 03-07-2024  14:05:09  ---------\r\n\r\n");
}

TEST_F(CommandHandlerTest, FocusEditorMovesTheKeyboardFocus) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is first put on another widget, so finding it in the editor afterwards can be
    // credited to the command.
    otherWidget.setFocus();
    ASSERT_TRUE(otherWidget.hasFocus());
    handler.command(cmd::kFocusEditor);
    EXPECT_TRUE(editor.hasFocus());
}

TEST_F(CommandHandlerTest, FindNextSearchesDownForTheFindTerm) {
    start(kTwoRecords);
    core.state.findDirection = 0;
    core.state.findTerm = u"texas";
    editor.setCaretToStart();
    handler.command(cmd::kFindNext);
    EXPECT_EQ(core.state.findDirection, 1);
    EXPECT_EQ(editor.selectedText(), QStringLiteral("Texas"));
    // The single beep belongs to the command; an unsuccessful find would add kNotFound. The term
    // in small letters finds "Texas", so case is ignored.
    EXPECT_EQ(tones.tones, Tones{kBeep});
}

TEST_F(CommandHandlerTest, FindUpAndDownAskForTheTermThenSearchThatWay) {
    start(kTwoRecords);
    editor.setText("one two one");
    // In "one two one" the words start at 0, 4 and 8. From offset 5 a search down must find 8 to
    // 11 and a search up 0 to 3, so the result shows which way the find went.
    editor.select({5, 5});  // inside "two"

    core.state.findDirection = 0;
    {
        FindDialogAnswer answer(QStringLiteral("one"));
        handler.command(cmd::kFindDown);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(core.state.findDirection, 1);
    EXPECT_EQ(core.state.findTerm, u"one");
    EXPECT_EQ(editor.selection().start, 8);
    EXPECT_EQ(editor.selection().end, 11);

    // The find before left its match selected at the end of the text, so the caret is put back to
    // give both directions the same starting point.
    editor.select({5, 5});
    {
        FindDialogAnswer answer(QStringLiteral("one"));
        handler.command(cmd::kFindUp);
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(core.state.findDirection, 0);
    EXPECT_EQ(editor.selection().start, 0);
    EXPECT_EQ(editor.selection().end, 3);
    // Both terms were found, and these two commands have no beep of their own even when sound is
    // on, unlike Find Next.
    EXPECT_TRUE(tones.tones.empty());
}

}  // namespace
}  // namespace tw::ui
