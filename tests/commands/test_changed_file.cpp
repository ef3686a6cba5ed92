// Record commands when another program has changed crm.txt since this run read or wrote it,
// and reloads that fail after start-up.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/record_commands.h"
#include "common/file_io.h"
#include "common/file_seam.h"
#include "search/contact_list.h"
#include "started_window.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/changed_file_questions.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

using tw::test::joinRecords;

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::CoreHarness;
using test::FakeEditor;
using test::FakeList;
using test::HeldLock;
using test::listFolder;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Records = std::vector<std::string>;

constexpr const char* kThree = "A\r\n++++\r\nB\r\n++++\r\nC";
constexpr const char* kCopyName = "crm_changed_03-07-2024_14.05.09.txt";
// The record Delete removes, kept in backup/.
constexpr char kDeletedName[] = "deleted_03-07-2024_14.05.09.txt";

class ChangedContactFile : public test::StartedWindow {
protected:
    void SetUp() override {
        fs::create_directory(dir / kBackupFolder);
        start(kThree, 2);
        list.focused = true;
    }

    // Runs a command by name; Save All's own question is answered Yes first.
    CommandOutcome run(const std::string& command) {
        if (command == "Save") {
            editor.content = "B2";
            return SAVECFN(h.state, h.ctx, ports());
        }
        if (command == "Delete") {
            return DELETECF(h.state, h.ctx, ports());
        }
        editor.content = "X\r\n++++\r\nY";
        h.box.answers.insert(h.box.answers.begin(), BoxAnswer::Yes);
        return SAVEALL(h.state, h.ctx, ports());
    }

    // The boxes shown that ask about the outside change.
    size_t changedQuestions() const { return test::changedFileQuestions(h.box); }
};

struct Outside {
    const char* name;
    std::optional<std::string> content;  // nullopt: removed
};

const Outside kOutsideChanges[] = {
    {"an outside append", std::string(kThree) + "\r\n++++\r\nD from the phone"},
    {"an outside rewrite", std::string("Q\r\n++++\r\nR")},
    {"an outside removal", std::nullopt},
};

struct Done {
    const char* command;
    const char* file;  // crm.txt after the command went on
    Records records;   // the table after it
};

const Done kCommands[] = {
    {"Save", "A\r\n++++\r\nB2\r\n++++\r\nC", {"A", "B2", "C"}},
    {"Delete", "A\r\n++++\r\nC", {"A", "C"}},
    {"Save All", "X\r\n++++\r\nY", {"X", "Y"}},
};

void changeOutside(const fs::path& file, const Outside& change) {
    fs::remove(file);
    if (change.content) {
        writeFile(file, *change.content);
    }
}

// Overwrite: the outside version goes to backup/crm_changed_<date>_<time>.txt first (a removed
// file leaves nothing to keep), then the command is done as always.
TEST_F(ChangedContactFile, OverwriteKeepsTheOutsideVersionInBackupThenTheCommandGoesOn) {
    for (const Outside& change : kOutsideChanges) {
        for (const Done& c : kCommands) {
            SCOPED_TRACE(std::string(change.name) + ", then " + c.command);
            TearDown();
            fs::remove_all(dir / kBackupFolder);
            h.state = ProgramState{};
            SetUp();
            changeOutside(crm(), change);
            h.box.answers = {BoxAnswer::Overwrite};

            const CommandOutcome out = run(c.command);

            EXPECT_EQ(changedQuestions(), 1u);
            EXPECT_TRUE(out.fileWritten);
            EXPECT_FALSE(out.keptChangedFile);
            EXPECT_EQ(readFile(crm()), c.file);
            EXPECT_EQ(test::recordsOf(h.state.table), c.records);
            // Delete keeps the record it removes as well, in a copy of its own.
            const bool deletes = std::string(c.command) == "Delete";
            std::vector<std::string> kept;
            if (change.content) {
                kept.push_back(kCopyName);
            }
            if (deletes) {
                kept.push_back(kDeletedName);
            }
            EXPECT_EQ(listFolder(dir / kBackupFolder), kept);
            if (change.content) {
                EXPECT_EQ(readFile(dir / kBackupFolder / kCopyName), *change.content);
            }
            if (deletes) {
                EXPECT_EQ(readFile(dir / kBackupFolder / kDeletedName), "B");
            }
            EXPECT_TRUE(h.errorReport.reports.empty());
        }
    }
}

// Merge: the other program's changes are merged into the command's records against what this
// run read, record by record; crm.txt, the table and the list then hold the result, nothing is
// kept in backup/ (nothing of the outside version is lost), and CFN stays on its contact.
TEST_F(ChangedContactFile, MergeTakesTheOutsideChangesIntoTheCommandsRecords) {
    struct Case {
        const char* command;
        const Outside& change;
        Records records;  // crm.txt and the table after the command
        std::int32_t cfn;
        const char* note;  // the merge's account
    };
    const Outside& append = kOutsideChanges[0];
    const Outside& rewrite = kOutsideChanges[1];
    const Outside& removal = kOutsideChanges[2];
    const char* none = "";
    const std::vector<Case> cases = {
        // The outside append is taken; B2 replaces B as the command wanted.
        {"Save",
         append,
         {"A", "B2", "C", "D from the phone"},
         2,
         "Merged the other program's crm.txt: 1 record taken, 0 kept in both versions"},
        {"Delete",
         append,
         {"A", "C", "D from the phone"},
         2,
         "Merged the other program's crm.txt: 1 record taken, 0 kept in both versions"},
        {"Save All",
         append,
         {"X", "Y", "D from the phone"},
         2,
         "Merged the other program's crm.txt: 1 record taken, 0 kept in both versions"},
        // A and C changed outside alone (A to Q, C deleted): taken; B changed on both sides:
        // both versions, Tarnwick's first.
        {"Save",
         rewrite,
         {"Q", "B2", "R"},
         2,
         "Merged the other program's crm.txt: 2 records taken, 1 kept in both versions"},
        // B deleted here but changed outside: the changed version stays.
        {"Delete",
         rewrite,
         {"Q", "R"},
         2,
         "Merged the other program's crm.txt: 2 records taken, 0 kept in both versions, 1 "
         "changed on one side and deleted on the other kept"},
        {"Save All",
         rewrite,
         {"X", "Q", "Y", "R"},
         3,
         "Merged the other program's crm.txt: 0 records taken, 2 kept in both versions"},
        // A removed file holds nothing to merge: the command's records are written.
        {"Save", removal, {"A", "B2", "C"}, 2, none},
        {"Delete", removal, {"A", "C"}, 2, none},
        {"Save All", removal, {"X", "Y"}, 2, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.change.name) + ", then " + c.command);
        fs::remove_all(dir / kBackupFolder);
        forgetRun();
        SetUp();
        changeOutside(crm(), c.change);
        h.box.answers = {BoxAnswer::Merge};

        const CommandOutcome out = run(c.command);

        EXPECT_EQ(changedQuestions(), 1u);
        EXPECT_TRUE(out.fileWritten);
        EXPECT_FALSE(out.keptChangedFile);
        EXPECT_EQ(readFile(crm()), joinRecords(c.records));
        EXPECT_EQ(test::recordsOf(h.state.table), c.records);
        EXPECT_EQ(h.state.cfn, c.cfn);
        EXPECT_EQ(h.state.mergeNote, c.note);
        for (const std::string& kept : listFolder(dir / kBackupFolder)) {
            EXPECT_FALSE(kept.starts_with(kChangedFileCopyPrefix)) << kept;
        }
        EXPECT_TRUE(h.errorReport.reports.empty());

        // The merged file is this run's own now: the next save asks nothing and merges nothing.
        h.state.mergeNote.clear();
        editor.content = "C again";
        h.state.cfn = 1;
        EXPECT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
        EXPECT_EQ(changedQuestions(), 1u);
        EXPECT_EQ(h.state.mergeNote, "");
    }
}

// Merge into a Windows-1252 crm.txt of an outside record that the code page cannot hold: the
// usual question; No writes nothing and leaves the table as it was.
TEST_F(ChangedContactFile, MergeOfARecordWindows1252CannotHoldAsksAboutUtf8) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        h.state = ProgramState{};
        writeFile(crm(), "Zo\xEB\r\n++++\r\nB");
        LOADCRMF(h.state, h.ctx);
        ASSERT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);
        DISPLAYC(h.state, list);
        h.state.cfn = 2;
        writeFile(crm(), "Zo\xC3\xAB \xC5\x81\r\n++++\r\nB");  // UTF-8, with a Polish letter
        h.box.shown.clear();
        h.box.answers = {BoxAnswer::Merge, yes ? BoxAnswer::Yes : BoxAnswer::No};
        editor.content = "B2";

        const CommandOutcome out = SAVECFN(h.state, h.ctx, ports());

        ASSERT_EQ(h.box.shown.size(), 2u);
        EXPECT_EQ(h.box.shown[1].text, kStoreAsUtf8Question);
        if (yes) {
            EXPECT_TRUE(out.fileWritten);
            EXPECT_EQ(readFile(crm()), "Zo\xC3\xAB \xC5\x81\r\n++++\r\nB2");
            EXPECT_EQ(h.state.contactFileEncoding, TextEncoding::Utf8);
        } else {
            EXPECT_TRUE(out.keptChangedFile);
            EXPECT_EQ(readFile(crm()), "Zo\xC3\xAB \xC5\x81\r\n++++\r\nB");
            EXPECT_EQ(test::recordsOf(h.state.table), (Records{"Zo\xC3\xAB", "B"}));
        }
    }
}

// Cancel: nothing is written or kept, and the table, the list and the editor stay as they were.
TEST_F(ChangedContactFile, CancelWritesNothingAndLeavesTableListAndEditor) {
    for (const Outside& change : kOutsideChanges) {
        for (const Done& c : kCommands) {
            SCOPED_TRACE(std::string(change.name) + ", then " + c.command);
            forgetRun();
            SetUp();
            changeOutside(crm(), change);
            h.box.answers = {BoxAnswer::Cancel};
            const auto rowsBefore = list.rows.size();
            const std::string command = c.command;

            const CommandOutcome out = run(command);
            const std::string editorAfter = editor.content;

            EXPECT_EQ(changedQuestions(), 1u);
            EXPECT_TRUE(out.keptChangedFile);
            EXPECT_FALSE(out.fileWritten);
            EXPECT_FALSE(out.editorTextStored);
            EXPECT_EQ(fs::exists(crm()), change.content.has_value());
            EXPECT_EQ(readFile(crm()), change.content.value_or(""));
            EXPECT_TRUE(listFolder(dir / kBackupFolder).empty());
            EXPECT_EQ(test::recordsOf(h.state.table), (Records{"A", "B", "C"}));
            EXPECT_EQ(h.state.cfn, 2);
            EXPECT_EQ(list.rows.size(), rowsBefore);
            EXPECT_EQ(list.rows[1].title, "B");
            const char* typed = command == "Save"     ? "B2"
                                : command == "Delete" ? "B"
                                                      : "X\r\n++++\r\nY";
            EXPECT_EQ(editorAfter, typed);
            EXPECT_EQ(listFolder(dir.path()).size(), change.content ? 2u : 1u)
                << "crm.txt (if any), backup/ and no temporary file";
        }
    }
}

TEST_F(ChangedContactFile, NoQuestionWhenNothingChangedNorAfterItsOwnWrites) {
    for (const Done& c : kCommands) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(run(c.command).fileWritten);
    }
    // The file rewritten with the very same bytes (a sync tool touching it) is no change.
    const std::string now = readFile(crm());
    fs::remove(crm());
    writeFile(crm(), now);
    EXPECT_TRUE(run("Save").fileWritten);
    EXPECT_EQ(changedQuestions(), 0u);
    // Only the record Delete removed is kept; no outside version was.
    EXPECT_EQ(listFolder(dir / kBackupFolder), std::vector<std::string>{kDeletedName});
}

// The outside copy cannot be kept (the backup folder is gone): that is reported and the
// outside version is not replaced either.
// A save in a folder that refuses new files rewrites crm.txt in place. What this run wrote so
// is no outside change: the saves after it ask nothing, and the fingerprint kept is the one a
// read of the file finds, its time included.
TEST_F(ChangedContactFile, SavesWrittenInPlaceAskNothingAfterwards) {
    ScopedFileStepHook inPlace([](FileStep step, const fs::path&) {
        return step == FileStep::CreateTemporary ? EACCES : 0;  // as a read-only folder does
    });
    for (const char* text : {"B2", "B3, longer than before", "B"}) {
        SCOPED_TRACE(text);
        editor.content = text;
        EXPECT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
        EXPECT_EQ(readFile(crm()), "A\r\n++++\r\n" + std::string(text) + "\r\n++++\r\nC");
    }
    EXPECT_EQ(changedQuestions(), 0u);
    EXPECT_TRUE(h.errorReport.reports.empty());
    const ReadResult onDisk = readWholeFile(crm());
    ASSERT_EQ(onDisk.error, 0);
    EXPECT_TRUE(sameContent(h.state.contactFile, onDisk.fingerprint));
    EXPECT_EQ(h.state.contactFile.mtimeSec, onDisk.fingerprint.mtimeSec);
    EXPECT_EQ(h.state.contactFile.mtimeNsec, onDisk.fingerprint.mtimeNsec);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"backup", "crm.txt"}));
}

TEST_F(ChangedContactFile, AnOutsideVersionThatCannotBeKeptIsNotReplaced) {
    writeFile(crm(), "From the phone");
    fs::remove_all(dir / kBackupFolder);
    h.box.answers = {BoxAnswer::Overwrite};
    const CommandOutcome out = run("Save");
    EXPECT_TRUE(out.keptChangedFile);
    EXPECT_EQ(h.errorReport.reports,
              std::vector<std::string>{runtimeErrorText(err::kPathNotFound, "SAVECFN")});
    EXPECT_EQ(readFile(crm()), "From the phone");
}

// A record command whose own write failed because another program locked crm.txt between two
// commands reloads; that reload fails too and must leave the table (and so the exit backup)
// holding the user's records rather than the seed.
// Save merges another program's change, and the write of the merged records then fails: the
// merged table stays in memory (Save keeps its change there, as after any failed write) with
// CFN on the saved record, and the next Save's Merge against the same crm.txt gives each record
// once, the other program's changes and the saved text all in.
TEST_F(ChangedContactFile, AFailedWriteAfterAMergeLosesAndDoublesNothingAtTheNextSave) {
    struct Case {
        const char* name;
        bool newRecord;    // Save of a record New made (else of B, CFN 2)
        const char* text;  // the editor's text saved
        Records records;   // crm.txt after the next Save, sorted
    };
    const Case cases[] = {
        {"a changed record", false, "B2", {"A", "B2", "Z"}},
        {"a new record", true, "N", {"A", "B", "N", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetRun();
        start(kThree, 2);
        if (c.newRecord) {
            ASSERT_TRUE(NEWCFN(h.state, h.ctx, ports()));
        }
        // The other program put Z first and deleted C.
        const std::string other = "Z\r\n++++\r\nA\r\n++++\r\nB";
        writeFile(crm(), other);
        editor.content = c.text;
        h.box.answers = {BoxAnswer::Merge};
        CommandOutcome out{.fileWritten = true};
        {
            const ScopedFileStepHook failRename(
                [](FileStep step, const fs::path&) { return step == FileStep::Rename ? EIO : 0; });
            out = SAVECFN(h.state, h.ctx, ports());
        }
        EXPECT_FALSE(out.fileWritten);
        EXPECT_EQ(changedQuestions(), 1u);
        EXPECT_EQ(readFile(crm()), other);
        EXPECT_EQ(recordAt(h.state, h.ctx, h.state.cfn, "test"), c.text);

        h.box.shown.clear();
        h.box.answers = {BoxAnswer::Merge};
        out = SAVECFN(h.state, h.ctx, ports());
        EXPECT_TRUE(out.fileWritten);
        EXPECT_EQ(changedQuestions(), 1u);
        Records written = test::recordsOf(h.state.table);
        EXPECT_EQ(readFile(crm()), joinRecords(written));
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.records);
    }
}

TEST_F(ChangedContactFile, AFailedReloadKeepsTheTableAndTheExitBackupHasTheRecords) {
    test::setRecords(h.state, {"A", "B", "C", "Dora\r\nnew, typed today"});
    h.state.cfn = 2;
    DISPLAYC(h.state, list);
    {
        HeldLock other(crm());
        ASSERT_TRUE(other.locked());
        const CommandOutcome out = DELETECF(h.state, h.ctx, ports());
        EXPECT_FALSE(out.fileWritten);
    }
    EXPECT_EQ(h.errorReport.reports,
              (std::vector<std::string>{runtimeErrorText(err::kPermissionDenied, "DELETECF"),
                                        runtimeErrorText(err::kPermissionDenied, "LOADCRMF")}));
    const Records kept = {"A", "C", "Dora\r\nnew, typed today"};
    EXPECT_EQ(test::recordsOf(h.state.table), kept);
    EXPECT_EQ(h.status.last(), "Records: 3");
    EXPECT_EQ(list.rows.size(), 3u);
    EXPECT_FALSE(h.state.contactFileUnread);
    EXPECT_EQ(readFile(crm()), kThree);

    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(readFile(dir / kBackupFolder / "crm_1_03-07-2024_14.05.09.txt"), joinRecords(kept));

    // Once the other program lets go, the next save writes the table without a question.
    editor.content = "C";
    EXPECT_TRUE(SAVECFN(h.state, h.ctx, ports()).fileWritten);
    EXPECT_EQ(readFile(crm()), joinRecords(kept));
    EXPECT_EQ(changedQuestions(), 0u);
}

TEST_F(ChangedContactFile, AFailedReloadAfterSaveAllKeepsTheTable) {
    HeldLock other(crm());
    ASSERT_TRUE(other.locked());
    const CommandOutcome out = run("Save All");
    EXPECT_FALSE(out.fileWritten);
    EXPECT_FALSE(out.editorTextStored);
    EXPECT_EQ(test::recordsOf(h.state.table), (Records{"A", "B", "C"}));
    EXPECT_EQ(h.errorReport.reports.size(), 2u);
}

// Start-up keeps its own path: a first load that fails goes on with the seed in memory.
TEST(FirstLoad, AFailedFirstLoadStillGivesTheSeed) {
    TempDir dir;
    CoreHarness h(dir.path());
    writeFile(dir / "crm.txt", "Mine");
    HeldLock other(dir / "crm.txt");
    ASSERT_TRUE(other.locked());
    test::setRecords(h.state, {"left over"});
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(test::recordsOf(h.state.table),
              (Records{"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"}));
    EXPECT_TRUE(h.state.contactFileUnread);
}

}  // namespace
}  // namespace tw
