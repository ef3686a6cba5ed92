// Notes are never lost through the real main window: a crm.txt changed by another program is
// not overwritten unasked, editor text the user changed is kept in backup/ before the program
// replaces it or closes, and a reload that fails leaves the records in memory.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/file_seam.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/changed_file_questions.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "ui/editor/editor_widget.h"
#include "ui/ui_test_support.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/status_line.h"

using tw::test::joinRecords;

namespace tw::ui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnsavedName = "unsaved_03-07-2024_14.05.09.txt";
constexpr const char* kUnsavedNote = "Unsaved text kept in backup/unsaved_03-07-2024_14.05.09.txt";
constexpr const char* kChangedCopy = "crm_changed_03-07-2024_14.05.09.txt";
constexpr const char* kLoseTextQuestion =
    "The changed text could not be kept in backup/. Close Tarnwick and lose it?";

class KeepNotesTest : public WindowFixture {
public:  // the tables' actions drive the window too
    void open(const char* crm) {
        writeFile(dir / "crm.txt", crm);
        WindowFixture::open();
    }

    ContactListView& list() const { return window->contactList(); }
    EditorWidget& editor() const { return window->editor(); }
    std::string status() const { return window->statusLine().text().toStdString(); }
    fs::path backup(const char* name) const { return dir / "backup" / name; }
    std::vector<std::string> backups() const { return listFolder(dir / "backup"); }

    // Types `text` at the end of the editor's text, as the user would.
    void typeAtEnd(const QString& text) {
        focus(&editor());
        editor().select({editor().textLength(), editor().textLength()});
        QTest::keyClicks(editorKeys(editor()), text);
    }
    void clickRow(int row) {
        const QRect r = list().visualRect(list().model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, r.center());
    }
    void submitSearch(const QString& term) {
        QLineEdit* edit = window->searchBox().lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, term);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void click(const char* caption) { QTest::mouseClick(button(caption), Qt::LeftButton); }
    void keyInList(Qt::Key key) {
        focus(&list());
        QTest::keyClick(&list(), key);
    }
    void chooseHistoryEntry(int index) {
        QListWidget* entries = window->searchBox().historyList();
        const QRect r = entries->visualItemRect(entries->item(index));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, r.center());
    }
    void closeWindow() { closeBox(); }
    void deleteInList() {
        focus(&list());
        QTest::keyClick(&list(), Qt::Key_Delete, Qt::ControlModifier);
    }
    size_t changedQuestions() const { return test::changedFileQuestions(boxes); }
};

// --- Another program changed crm.txt -------------------------------------------------------

TEST_F(KeepNotesTest, SaveOverAnOutsideChangeAsksAndCancelLeavesEverything) {
    open(kTwoRecords);
    const std::string outside = "Written by the phone\r\n++++\r\nTobin Marsh";
    writeFile(dir / "crm.txt", outside);
    typeAtEnd(" and more");
    boxes.answers = {BoxAnswer::Cancel};

    click("Save");

    EXPECT_EQ(changedQuestions(), 1u);
    EXPECT_EQ(status(), "crm.txt not saved: it was changed by another program");
    EXPECT_EQ(readFile(dir / "crm.txt"), outside);
    EXPECT_EQ(window->state().table.record(0), kRecord1);
    EXPECT_EQ(editor().text(), std::string(kRecord1) + " and more");
    EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("Ada Quell"));
    EXPECT_TRUE(backups().empty());

    // The edit is still unsaved, so the close keeps it.
    closeBox();
    EXPECT_EQ(readFile(backup(kUnsavedName)), std::string(kRecord1) + " and more");
    EXPECT_EQ(readFile(dir / "crm.txt"), outside);
}

TEST_F(KeepNotesTest, SaveOverAnOutsideChangeAnsweredOverwriteKeepsTheOutsideCopyFirst) {
    open(kTwoRecords);
    const std::string outside = std::string(kTwoRecords) + "\r\n++++\r\nAdded elsewhere";
    writeFile(dir / "crm.txt", outside);
    typeAtEnd(" and more");
    boxes.answers = {BoxAnswer::Overwrite};

    click("Save");

    EXPECT_EQ(changedQuestions(), 1u);
    EXPECT_EQ(readFile(backup(kChangedCopy)), outside);
    EXPECT_EQ(readFile(dir / "crm.txt"),
              std::string(kRecord1) + " and more\r\n++++\r\n" + kRecord2);
    EXPECT_EQ(status(), "Ada Quell saved");

    // Its own write is no outside change: the next save asks nothing.
    typeAtEnd("!");
    click("Save");
    EXPECT_EQ(changedQuestions(), 1u);
    EXPECT_EQ(status(), "Ada Quell saved");
}

// Merge: the other program's changes and the typed text both reach crm.txt; the list shows the
// merged records and the editor the current contact, on its new row.
TEST_F(KeepNotesTest, SaveOverAnOutsideChangeAnsweredMergeShowsTheMergedRecords) {
    struct Case {
        int row;              // the row typed in
        const char* outside;  // what the other program wrote
        std::string file;     // crm.txt after the save
        int currentRow;       // the row selected after it
        const char* status;
    };
    const std::string ada = std::string(kRecord1) + " and more";
    const std::string tobin = std::string(kRecord2) + " and more";
    const std::vector<Case> cases = {
        {0, "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPort Moresby\r\n++++\r\nAdded",
         ada + "\r\n++++\r\nTobin Marsh\r\nPort Moresby\r\n++++\r\nAdded", 0,
         "Ada Quell saved; Merged the other program's crm.txt: 2 records taken, 0 kept in both "
         "versions"},
        {1,
         "First\r\n++++\r\nAda Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea",
         "First\r\n++++\r\n" + std::string(kRecord1) + "\r\n++++\r\n" + tobin, 2,
         "Tobin Marsh saved; Merged the other program's crm.txt: 1 record taken, 0 kept in both "
         "versions"},
        {1, "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nLae",
         std::string(kRecord1) + "\r\n++++\r\n" + tobin + "\r\n++++\r\nTobin Marsh\r\nLae", 1,
         "Tobin Marsh saved; Merged the other program's crm.txt: 0 records taken, 1 kept in both "
         "versions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outside);
        boxes.shown.clear();
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());
        open(kTwoRecords);
        clickRow(c.row);
        writeFile(dir / "crm.txt", c.outside);
        typeAtEnd(" and more");
        boxes.answers = {BoxAnswer::Merge};

        click("Save");

        EXPECT_EQ(changedQuestions(), 1u);
        EXPECT_EQ(readFile(dir / "crm.txt"), c.file);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(list().rowCount(), static_cast<int>(window->state().table.count()));
        EXPECT_EQ(window->state().cfn, c.currentRow + 1);
        ASSERT_EQ(list().selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(list().selectionModel()->selectedRows()[0].row(), c.currentRow);
        EXPECT_EQ(editor().text(), c.row == 0 ? ada : tobin);
        EXPECT_FALSE(editor().isTextChanged());
        EXPECT_TRUE(backups().empty()) << "nothing of the outside version is lost";

        // The merged file is the window's own: the next save asks nothing.
        typeAtEnd("!");
        click("Save");
        EXPECT_EQ(changedQuestions(), 1u);
        window.reset();
    }
}

// A merge whose write then fails is not told on the status line: crm.txt holds none of it (the
// failure is reported), and the list shows the table as it is. The next Save merges again.
TEST_F(KeepNotesTest, AMergeWhoseWriteFailsIsNotToldAsDone) {
    const char* outside = "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nLae";
    for (const char* command : {"Save", "Delete", "Save All"}) {
        SCOPED_TRACE(command);
        boxes.shown.clear();
        errorReport.reports.clear();
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());
        open(kTwoRecords);
        clickRow(1);
        writeFile(dir / "crm.txt", outside);
        typeAtEnd(" and more");
        // Save All first asks whether to write the whole text.
        boxes.answers = std::string(command) == "Save All"
                            ? std::vector<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::Merge}
                            : std::vector<BoxAnswer>{BoxAnswer::Merge};
        {
            const tw::ScopedFileStepHook failRename([&](FileStep step, const fs::path& path) {
                return step == tw::FileStep::Rename && path.filename() == "crm.txt" ? EIO : 0;
            });
            if (std::string(command) == "Delete") {
                list().setFocus();
                QTest::keyClick(&list(), Qt::Key_Delete, Qt::ControlModifier);
            } else {
                click(command);
            }
        }
        EXPECT_EQ(changedQuestions(), 1u);
        EXPECT_EQ(readFile(dir / "crm.txt"), outside) << "the write failed";
        ASSERT_FALSE(errorReport.reports.empty());
        EXPECT_EQ(status().find("Merged"), std::string::npos) << status();
        EXPECT_EQ(list().rowCount(), static_cast<int>(window->state().table.count()));
        window.reset();
    }
}

// A conflict copy beside crm.txt: asked about at the start (and after a save when one appears
// while the window runs); Yes shows the merged records, No leaves both files.
TEST_F(KeepNotesTest, AConflictCopyIsOfferedAtTheStartAndAfterASave) {
    const char* copy = "crm (conflicted copy 2027-01-02 223455).txt";
    const std::string question = std::string("crm.txt has a copy from another computer: ") + copy +
                                 ". Merge its changes into crm.txt?";
    const std::string theirs = std::string(kRecord1) + "\r\n++++\r\nTobin Marsh\r\nLae";
    const auto dated = [&](const fs::path& file, const std::string& bytes, int minutesAgo) {
        writeFile(file, bytes);
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    };
    for (const bool atStart : {true, false}) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(atStart ? "at the start, " : "after a save, ") +
                         (yes ? "Yes" : "No"));
            boxes.shown.clear();
            fs::remove_all(dir / "backup");
            fs::remove(settingsFile());
            fs::create_directory(dir / "backup");
            dated(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt", kTwoRecords, 60);
            dated(dir / "crm.txt", kTwoRecords, 20);
            if (atStart) {
                dated(dir / copy, theirs, 30);
                boxes.answers = {yes ? BoxAnswer::Yes : BoxAnswer::No};
                open(kTwoRecords);
            } else {
                open(kTwoRecords);
                dated(dir / copy, theirs, 30);
                typeAtEnd(" and more");
                boxes.answers = {yes ? BoxAnswer::Yes : BoxAnswer::No};
                click("Save");
            }
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0],
                      (test::ShownBox{question, "", BoxButtons::YesNo, BoxIcon::Question}));
            const std::string ada =
                atStart ? std::string(kRecord1) : std::string(kRecord1) + " and more";
            if (yes) {
                EXPECT_EQ(readFile(dir / "crm.txt"), ada + "\r\n++++\r\nTobin Marsh\r\nLae");
                EXPECT_EQ(status(), std::string("Merged ") + copy +
                                        ": 1 record taken, 0 kept in both versions");
                EXPECT_EQ(list().model()->index(1, 0).data().toString(),
                          QStringLiteral("Tobin Marsh"));
                EXPECT_EQ(window->state().table.record(1), "Tobin Marsh\r\nLae");
                EXPECT_FALSE(fs::exists(dir / copy));
                EXPECT_EQ(readFile(dir / "backup" / copy), theirs);
            } else {
                EXPECT_EQ(readFile(dir / "crm.txt"),
                          atStart ? std::string(kTwoRecords) : ada + "\r\n++++\r\n" + kRecord2);
                EXPECT_EQ(readFile(dir / copy), theirs);
                EXPECT_EQ(window->state().table.record(1), kRecord2);
            }
            EXPECT_EQ(editor().text(), ada);
            // Not asked again in this run.
            typeAtEnd("!");
            click("Save");
            EXPECT_EQ(boxes.shown.size(), 1u);
            window.reset();
            fs::remove(dir / copy);
        }
    }
}

TEST_F(KeepNotesTest, DeleteAndSaveAllOverARemovedFileAsk) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Overwrite" : "Cancel");
        for (const char* command : {"Delete", "Save All"}) {
            SCOPED_TRACE(command);
            boxes.shown.clear();
            fs::remove_all(dir / "backup");
            fs::remove(settingsFile());
            fs::remove(settingsFile());  // each case starts afresh, on record 1
            open(kFiveRecords);
            fs::remove(dir / "crm.txt");
            const std::string name = command;
            // Save All first asks its own question, answered Yes.
            boxes.answers =
                name == "Delete"
                    ? std::vector<BoxAnswer>{yes ? BoxAnswer::Overwrite : BoxAnswer::Cancel}
                    : std::vector<BoxAnswer>{BoxAnswer::Yes,
                                             yes ? BoxAnswer::Overwrite : BoxAnswer::Cancel};
            if (name == "Delete") {
                deleteInList();
            } else {
                click("Save All");
            }
            EXPECT_EQ(changedQuestions(), 1u);
            EXPECT_EQ(fs::exists(dir / "crm.txt"), yes);
            if (yes) {
                EXPECT_EQ(readFile(dir / "crm.txt"),
                          name == "Delete"
                              ? "R2\r\ntwo\r\n++++\r\nR3\r\nthree\r\n++++\r\nR4\r\nfour"
                                "\r\n++++\r\nR5\r\nfive"
                              : "R1\r\none");
            } else {
                EXPECT_EQ(status(), "crm.txt not saved: it was changed by another program");
                EXPECT_EQ(window->state().table.count(), 5u);
                EXPECT_EQ(list().rowCount(), 5);
            }
            // A removed file leaves no copy to keep; a Delete that went through keeps the
            // record it removed.
            EXPECT_EQ(backups(), (name == "Delete" && yes
                                      ? std::vector<std::string>{"deleted_03-07-2024_14.05.09.txt"}
                                      : std::vector<std::string>{}));
            if (name == "Delete" && yes) {
                EXPECT_EQ(readFile(backup("deleted_03-07-2024_14.05.09.txt")), "R1\r\none");
            }
            window.reset();
        }
    }
}

// The text is kept before a Delete changes anything; when the user then keeps another
// program's crm.txt, the editor still shows the text and the line says why nothing was saved.
TEST_F(KeepNotesTest, ADeleteRefusedOverAnOutsideChangeLeavesTheTextAndSaysNotSaved) {
    open(kFiveRecords);
    typeAtEnd(" typed");
    const std::string outside = std::string(kFiveRecords) + "\r\n++++\r\nR6\r\nsix";
    writeFile(dir / "crm.txt", outside);
    boxes.answers = {BoxAnswer::Cancel};

    deleteInList();

    EXPECT_EQ(changedQuestions(), 1u);
    EXPECT_EQ(status(), "crm.txt not saved: it was changed by another program");
    EXPECT_EQ(readFile(dir / "crm.txt"), outside);
    EXPECT_EQ(window->state().table.count(), 5u);
    EXPECT_EQ(editor().text(), "R1\r\none typed");
    EXPECT_EQ(readFile(backup(kUnsavedName)), "R1\r\none typed");
}

// --- Unsaved editor text ---------------------------------------------------------------------

struct Replacing {
    const char* name;
    std::function<void(KeepNotesTest&)> act;
    const char* editorAfter;
};

TEST_F(KeepNotesTest, TextTheUserChangedIsKeptBeforeEachReplacingAction) {
    const Replacing actions[] = {
        {"selecting another row", [](KeepNotesTest& t) { t.clickRow(2); }, "R3\r\nthree"},
        {"a search selecting its first match", [](KeepNotesTest& t) { t.submitSearch("four"); },
         "R4\r\nfour"},
        {"New", [](KeepNotesTest& t) { t.click("New"); }, "New Entry"},
        {"Show All", [](KeepNotesTest& t) { t.click("Show All"); }, nullptr},
        {"Delete", [](KeepNotesTest& t) { t.deleteInList(); }, "R2\r\ntwo"},
    };
    // The note joins what the command shows: its own text, or the text that was there (a row
    // choice and a search set none; Delete empties the line).
    const std::map<std::string, std::string> statusBefore = {
        {"selecting another row", "Records: 5; "},
        {"a search selecting its first match", "Records: 5; "},
        {"New", "New Contact; "},
        {"Show All", "All CRM.txt Loaded in Editor; "},
        {"Delete", ""},
    };
    for (const Replacing& a : actions) {
        SCOPED_TRACE(a.name);
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());  // each case starts afresh, on record 1
        open(kFiveRecords);
        typeAtEnd("  typed ");
        QTest::keyClick(editorKeys(editor()), Qt::Key_Return);
        QTest::keyClick(editorKeys(editor()), Qt::Key_Return);

        a.act(*this);

        // The text exactly as it stood: spaces, line breaks and all. Delete also keeps the
        // record it removed, as stored.
        const bool deletes = std::string(a.name) == "Delete";
        EXPECT_EQ(backups(), (deletes ? std::vector<std::string>{"deleted_03-07-2024_14.05.09.txt",
                                                                 kUnsavedName}
                                      : std::vector<std::string>{kUnsavedName}));
        if (deletes) {
            EXPECT_EQ(readFile(backup("deleted_03-07-2024_14.05.09.txt")), "R1\r\none");
        }
        EXPECT_EQ(readFile(backup(kUnsavedName)), "R1\r\none  typed \r\n\r\n");
        EXPECT_EQ(status(), statusBefore.at(a.name) + kUnsavedNote);
        if (a.editorAfter != nullptr) {
            EXPECT_EQ(editor().text(), a.editorAfter);
        }
        window.reset();
    }
}

// Ways the copy of the text cannot be written, each set up for the scope of the object: the
// error number the report gives, and the mend after it.
struct KeepFault {
    const char* name;
    int error;
    bool plainFile;  // `backup` is a plain file; otherwise the disk is full
};
constexpr KeepFault kKeepFaults[] = {
    {"backup is a plain file", err::kPathNotFound, true},
    {"the disk is full", err::kDiskFull, false},
};

class HeldFault {
public:
    HeldFault(const KeepFault& fault, const fs::path& dir) : dir_(dir) {
        if (fault.plainFile) {
            fs::remove_all(dir / "backup");
            writeFile(dir / "backup", "not a folder");
        } else {
            limit_.emplace(4);  // no copy of a typed text fits
            EXPECT_TRUE(limit_->ok());
        }
    }
    ~HeldFault() { mend(); }
    void mend() {
        limit_.reset();
        if (fs::is_regular_file(dir_ / "backup")) {
            fs::remove(dir_ / "backup");
            fs::create_directory(dir_ / "backup");
        }
    }

private:
    fs::path dir_;
    std::optional<test::FileSizeLimit> limit_;
};

// What the window shows, to compare before and after an action that must not happen.
struct Shown {
    std::string editorText;
    std::int32_t cfn;
    std::vector<unsigned> rowStates;
    std::vector<std::string> records;
    std::string header;
    std::string status;
    QString caption;
    std::string searchTerm;
    bool operator==(const Shown&) const = default;
};

TEST_F(KeepNotesTest, TextThatCannotBeKeptStaysAndTheReplacingActionDoesNotHappen) {
    const std::pair<const char*, std::function<void(KeepNotesTest&)>> actions[] = {
        {"clicking another row", [](KeepNotesTest& t) { t.clickRow(2); }},
        {"a key moving down the list", [](KeepNotesTest& t) { t.keyInList(Qt::Key_Down); }},
        {"a search with a match", [](KeepNotesTest& t) { t.submitSearch("four"); }},
        {"a history entry with a match", [](KeepNotesTest& t) { t.chooseHistoryEntry(0); }},
        {"New", [](KeepNotesTest& t) { t.click("New"); }},
        {"Show All", [](KeepNotesTest& t) { t.click("Show All"); }},
        {"Delete", [](KeepNotesTest& t) { t.deleteInList(); }},
    };
    const std::string typed = "R1\r\none typed";
    const std::string history = "four\r\nTexas";
    auto shown = [this] {
        Shown s{editor().text(),
                window->state().cfn,
                {},
                test::recordsOf(window->state().table),
                list().headerText(),
                status(),
                window->windowTitle(),
                window->state().searchTerm};
        for (int row = 0; row < list().rowCount(); ++row) {
            s.rowStates.push_back(list().rowState(row));
        }
        return s;
    };
    for (const KeepFault& fault : kKeepFaults) {
        SCOPED_TRACE(fault.name);
        for (const auto& [name, act] : actions) {
            SCOPED_TRACE(name);
            fs::remove_all(dir / "backup");
            fs::remove(settingsFile());  // each case starts afresh, on record 1
            writeFile(dir / "searchterms.txt", history);
            errorReport.reports.clear();
            // The report runs an event loop of its own while it is shown, as a real box does.
            errorReport.whileShown = [] {
                QEventLoop loop;
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
                loop.exec();
            };
            open(kFiveRecords);
            typeAtEnd(" typed");
            const Shown before = shown();
            ASSERT_EQ(before.editorText, typed);
            ASSERT_EQ(before.rowStates[0], kRowSelected | kRowFocused);
            {
                HeldFault held(fault, dir.path());
                act(*this);
            }
            // The failure is reported once, and nothing else happened.
            EXPECT_EQ(errorReport.reports,
                      std::vector<std::string>{runtimeErrorText(fault.error, kHandlerProcedure)});
            EXPECT_EQ(shown(), before);
            EXPECT_TRUE(editor().isTextChanged());
            EXPECT_EQ(readFile(dir / "crm.txt"), kFiveRecords);
            EXPECT_EQ(readFile(dir / "searchterms.txt"), history);
            EXPECT_TRUE(backups().empty());

            // Once a copy can be written, the next replacing action keeps the text.
            clickRow(3);
            EXPECT_EQ(editor().text(), "R4\r\nfour");
            EXPECT_EQ(readFile(backup(kUnsavedName)), typed);
            EXPECT_EQ(status(), std::string("Records: 5; ") + kUnsavedNote);
            window.reset();
        }
    }
}

// A search that lists nothing leaves the editor's text where it is: nothing needs keeping, so
// a copy that cannot be written stops nothing.
TEST_F(KeepNotesTest, ASearchWithoutMatchesGoesOnWhenNoCopyCanBeWritten) {
    for (const KeepFault& fault : kKeepFaults) {
        SCOPED_TRACE(fault.name);
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());
        open(kFiveRecords);
        typeAtEnd(" typed");
        {
            HeldFault held(fault, dir.path());
            submitSearch("zzz");
        }
        EXPECT_TRUE(errorReport.reports.empty());
        EXPECT_EQ(list().rowCount(), 0);
        EXPECT_EQ(list().headerText(), "Matches: 0   \"zzz\"");
        EXPECT_EQ(editor().text(), "R1\r\none typed");
        EXPECT_TRUE(editor().isTextChanged());
        window.reset();
    }
}

TEST_F(KeepNotesTest, TextThatCannotBeKeptAtTheCloseIsLostOnlyAfterAYes) {
    const test::ShownBox question{
        "The changed text could not be kept in backup/. Close Tarnwick and lose it?", "",
        BoxButtons::YesNoDefaultNo, BoxIcon::Warning};  // Return answers No: the text stays
    const std::pair<const char*, std::function<void(KeepNotesTest&)>> closes[] = {
        {"the close box", [](KeepNotesTest& t) { t.closeWindow(); }},
        {"Exit", [](KeepNotesTest& t) { t.click("Exit"); }},
    };
    for (const KeepFault& fault : kKeepFaults) {
        SCOPED_TRACE(fault.name);
        for (const auto& [name, close] : closes) {
            SCOPED_TRACE(name);
            for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
                SCOPED_TRACE(answer == BoxAnswer::Yes ? "Yes" : "No");
                fs::remove_all(dir / "backup");
                fs::remove(settingsFile());
                errorReport.reports.clear();
                boxes.shown.clear();
                open(kTwoRecords);
                typeAtEnd(" typed");
                boxes.answers = {answer};
                {
                    HeldFault held(fault, dir.path());
                    close(*this);
                }
                ASSERT_FALSE(errorReport.reports.empty());
                EXPECT_EQ(errorReport.reports[0], runtimeErrorText(fault.error, kHandlerProcedure));
                EXPECT_EQ(boxes.shown, std::vector<test::ShownBox>{question});
                if (answer == BoxAnswer::Yes) {
                    // Closed as designed: the backup is tried (and fails the same way), and the
                    // settings are written where the disk has room.
                    EXPECT_FALSE(window->isVisible());
                    EXPECT_EQ(
                        errorReport.reports,
                        (std::vector<std::string>{runtimeErrorText(fault.error, kHandlerProcedure),
                                                  runtimeErrorText(fault.error, "SAVEBACK")}));
                    if (fault.plainFile) {
                        EXPECT_NE(readFile(settingsFile()), "");
                    }
                } else {
                    // Nothing of the close happened: the window and its text stay.
                    EXPECT_EQ(errorReport.reports.size(), 1u);
                    EXPECT_TRUE(window->isVisible());
                    EXPECT_FALSE(fs::exists(settingsFile()));
                    EXPECT_EQ(editor().text(), std::string(kRecord1) + " typed");
                    EXPECT_TRUE(backups().empty());
                    // Closed again once a copy can be written: the text is kept, nothing asked.
                    closeBox();
                    EXPECT_FALSE(window->isVisible());
                    EXPECT_EQ(boxes.shown.size(), 1u);
                    EXPECT_EQ(readFile(backup(kUnsavedName)), std::string(kRecord1) + " typed");
                }
                window.reset();
            }
        }
    }
}

// A Save or Save All whose write fails on a full disk leaves the text in the editor unsaved:
// the next row click keeps it in backup/ once there is room, and a close while the disk is
// still full asks before losing it.
TEST_F(KeepNotesTest, TextWhoseSaveFailedStillCountsAsChanged) {
    const struct {
        const char* command;
        bool showAllFirst;
        const char* procedure;
        std::string kept;
    } saves[] = {
        {"Save", false, "SAVECFN", "R1\r\none typed"},
        {"Save All", true, "SAVEALL", std::string(kFiveRecords) + " typed"},
    };
    const KeepFault& diskFull = kKeepFaults[1];
    for (const auto& c : saves) {
        SCOPED_TRACE(c.command);
        for (const bool closeWhileFull : {false, true}) {
            SCOPED_TRACE(closeWhileFull ? "closed while the disk is full" : "a row click after");
            fs::remove_all(dir / "backup");
            fs::remove(settingsFile());
            errorReport.reports.clear();
            boxes.shown.clear();
            open(kFiveRecords);
            if (c.showAllFirst) {
                click("Show All");
            }
            typeAtEnd(" typed");
            // Save All asks its own question first; the close's question is answered No.
            boxes.answers = c.showAllFirst ? std::vector<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::No}
                                           : std::vector<BoxAnswer>{BoxAnswer::No};
            {
                HeldFault held(diskFull, dir.path());
                click(c.command);
                ASSERT_EQ(errorReport.reports,
                          std::vector<std::string>{runtimeErrorText(err::kDiskFull, c.procedure)});
                EXPECT_TRUE(editor().isTextChanged());
                if (closeWhileFull) {
                    closeBox();
                    EXPECT_EQ(boxes.shown.back().text, kLoseTextQuestion);
                    EXPECT_TRUE(window->isVisible()) << "No keeps the window and the text";
                    EXPECT_EQ(editor().text(), c.kept);
                }
            }
            EXPECT_EQ(readFile(dir / "crm.txt"), kFiveRecords);
            if (closeWhileFull) {
                closeBox();  // room again: the text is kept, nothing more asked
                EXPECT_FALSE(window->isVisible());
            } else {
                clickRow(3);
                EXPECT_EQ(editor().text(), "R4\r\nfour");
                EXPECT_EQ(status(), kUnsavedNote);
            }
            EXPECT_EQ(readFile(backup(kUnsavedName)), c.kept);
            window.reset();
        }
    }
}

TEST_F(KeepNotesTest, TextTheUserChangedIsKeptAtTheClose) {
    open(kTwoRecords);
    typeAtEnd(" typed");
    editor().insertPlainText(QStringLiteral(" caf\u00e9 \u2014 pasted"));  // as a paste would
    const std::string asSaved = editor().text();  // the bytes a save of the record would store
    closeBox();
    EXPECT_EQ(readFile(backup(kUnsavedName)), asSaved);
    EXPECT_NE(asSaved.find(" typed"), std::string::npos);
    EXPECT_EQ(backups(), (std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt", kUnsavedName}));
    EXPECT_NE(readFile(settingsFile()), "");
}

TEST_F(KeepNotesTest, KeptTextIsInTheEncodingOfCrmTxt) {
    // A Windows-1252 crm.txt keeps its encoding in the copy; a character it cannot hold makes
    // the copy UTF-8, as the record's own save would.
    const struct {
        const char* crm;
        QString typed;
        std::string kept;
    } cases[] = {
        {"K\xF6hler\r\nbody\r\n++++\r\nSecond", QStringLiteral("X\u00e9"),
         "K\xF6hler\r\nbody X\xE9"},
        {"K\xF6hler\r\nbody\r\n++++\r\nSecond", QStringLiteral("\u0141ucja"),
         "K\xC3\xB6hler\r\nbody \xC5\x81ucja"},
        {"K\xC3\xB6hler\r\nbody\r\n++++\r\nSecond", QStringLiteral("X"), "K\xC3\xB6hler\r\nbody X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crm);
        open(c.crm);
        typeAtEnd(QStringLiteral(" "));
        QGuiApplication::clipboard()->setText(c.typed);  // keys are ASCII only here
        editor().paste();
        clickRow(1);
        EXPECT_EQ(readFile(backup(kUnsavedName)), c.kept);
        window.reset();
        fs::remove_all(dir / "backup");
    }
}

TEST_F(KeepNotesTest, AKeptNameIsNeverReplaced) {
    open(kFiveRecords);
    typeAtEnd("first");
    clickRow(1);
    typeAtEnd("second");
    clickRow(2);
    EXPECT_EQ(readFile(backup(kUnsavedName)), "R1\r\nonefirst");
    EXPECT_EQ(readFile(backup("unsaved_03-07-2024_14.05.09_2.txt")), "R2\r\ntwosecond");
    // The second note takes the first one's place beside the text that was there.
    EXPECT_EQ(status(),
              "Records: 5; Unsaved text kept in backup/unsaved_03-07-2024_14.05.09_2.txt");
}

TEST_F(KeepNotesTest, TextNotChangedOrChangedBackOrSavedIsNotWritten) {
    const std::pair<const char*, std::function<void(KeepNotesTest&)>> edits[] = {
        {"not edited", [](KeepNotesTest&) {}},
        {"edited and undone",
         [](KeepNotesTest& t) {
             t.typeAtEnd("abc def");
             while (t.editor().canUndo()) {
                 t.editor().undo();
             }
         }},
        {"typed and erased",
         [](KeepNotesTest& t) {
             t.typeAtEnd("xy");
             QTest::keyClick(editorKeys(t.editor()), Qt::Key_Backspace);
             QTest::keyClick(editorKeys(t.editor()), Qt::Key_Backspace);
         }},
        {"edited and saved",
         [](KeepNotesTest& t) {
             t.typeAtEnd(" saved");
             t.click("Save");
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());  // each case starts afresh, on record 1
        open(kFiveRecords);
        edit(*this);
        ASSERT_FALSE(editor().isTextChanged());
        const std::string statusBefore = status();
        clickRow(3);
        EXPECT_EQ(editor().text(), "R4\r\nfour");
        EXPECT_EQ(status(), statusBefore);
        closeBox();
        EXPECT_EQ(backups(), std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt"});
        window.reset();
    }
}

// A signal or the session manager's end of the session: the same close sequence as the close
// box, and nothing is asked, not even when a write fails.
TEST_F(KeepNotesTest, TheEndOfTheSessionClosesAsTheCloseBoxDoesAskingNothing) {
    for (const bool backupFolder : {true, false}) {
        SCOPED_TRACE(backupFolder ? "backup folder there" : "backup folder gone");
        fs::remove_all(dir / "backup");
        fs::remove(settingsFile());
        open(kTwoRecords);
        typeAtEnd(" typed");
        if (!backupFolder) {
            fs::remove_all(dir / "backup");
        }
        window->endSession();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(errorReport.reports.empty());
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_NE(readFile(settingsFile()).find("BackupNumber= 1"), std::string::npos);
        if (backupFolder) {
            EXPECT_EQ(readFile(backup(kUnsavedName)), std::string(kRecord1) + " typed");
            EXPECT_EQ(readFile(backup("crm_1_03-07-2024_14.05.09.txt")), kTwoRecords);
        }
        // Closing afterwards (the window's own close) writes nothing a second time.
        closeBox();
        EXPECT_EQ(backups().size(), backupFolder ? 2u : 0u);
        window.reset();
    }
}

// --- A reload that fails -----------------------------------------------------------------------

// The user's records are in memory; another program locks crm.txt between two commands, so a
// Delete's write fails and so does its reload. The table and the exit backup keep the records.
TEST_F(KeepNotesTest, AFailedReloadKeepsTheTableForTheExitBackup) {
    open(kFiveRecords);
    click("New");
    typeAtEnd(" Dora, met today");
    click("Save");
    ASSERT_EQ(status(), "New Entry Dora, met today saved");
    clickRow(1);
    {
        test::HeldLock other(dir / "crm.txt");
        ASSERT_TRUE(other.locked());
        deleteInList();
    }
    EXPECT_EQ(errorReport.reports,
              (std::vector<std::string>{runtimeErrorText(err::kPermissionDenied, "DELETECF"),
                                        runtimeErrorText(err::kPermissionDenied, "LOADCRMF")}));
    const std::vector<std::string> kept = {"R1\r\none", "R3\r\nthree", "R4\r\nfour", "R5\r\nfive",
                                           "New Entry Dora, met today"};
    EXPECT_EQ(test::recordsOf(window->state().table), kept);
    EXPECT_EQ(list().rowCount(), 5);
    closeBox();
    EXPECT_EQ(readFile(backup("crm_1_03-07-2024_14.05.09.txt")), joinRecords(kept));
}

}  // namespace
}  // namespace tw::ui
