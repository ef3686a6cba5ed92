// Conflict copies of crm.txt left by sync programs: their names, the base a merge of one takes
// from backup/, and MERGECPY's question, merge, move into backup/ and status line.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_seam.h"
#include "store/backup.h"
#include "store/conflict_copies.h"
#include "store/contact_store.h"
#include "support/fakes.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::CoreHarness;
using test::listFolder;
using test::readFile;
using test::ShownBox;
using test::TempDir;
using test::writeFile;
using Records = std::vector<std::string>;

TEST(ConflictCopyNames, TheSyncProgramsNamesAndTheirNumberedVariants) {
    struct Case {
        const char* name;
        bool copy;
    };
    const Case cases[] = {
        {"crm.sync-conflict-20270102-223455-JIKMJ5D.txt", true},
        {"crm.sync-conflict-20270102-223455-JIKMJ5D (2).txt", true},
        {"crm.sync-conflict-20270102-223455-JIKMJ5D.sync-conflict-20270103-010203-ABCDEFG.txt",
         true},
        {"crm (conflicted copy 2027-01-02 223455).txt", true},
        {"crm (conflicted copy 2027-01-02 223455) (2).txt", true},
        {"crm_conflict-20270102-223455.txt", true},
        {"crm (Anna's conflicted copy 2027-01-02).txt", true},
        {"crm (Anna's conflicted copy 2027-01-02) (1).txt", true},
        {"crm (Anna's conflicted copy 2027-01-02 (1)).txt", true},
        {"crm (Jean-Luc O'Neil\xE2\x80\x99s conflicted copy 2027-01-02).txt", true},
        // Not copies of crm.txt.
        {"crm.txt", false},
        {"crm (2).txt", false},
        // A user's own files named after crm.txt are never merged and moved away.
        {"crm (old).txt", false},
        {"crm (old) (2).txt", false},
        {"crm.sync-conflict-notes.txt", false},
        {"crm.sync-conflict-20270102-223455-.txt", false},
        {"crm (conflicted copy).txt", false},
        {"crm (Anna's notes).txt", false},
        {"crm (Anna's conflicted copy 2027-01-02).txt.txt", false},
        {"old crm (conflicted copy 2027-01-02 223455).txt", false},
        {"crm.sync-conflict-20270102-223455-JIKMJ5D.TXT", false},
        {"notes.sync-conflict-20270102-223455-JIKMJ5D.txt", false},
        {"searchterms (conflicted copy 2027-01-02 223455).txt", false},
        {"crm.sync-conflict-20270102-223455-JIKMJ5D.txt.tmp", false},
        {"crm.sync-conflict-2027010-223455-JIKMJ5D.txt", false},
        {"crm (conflicted copy 2027-01-02).txt", false},
        {"crm (Anna's conflicted copy 2027-01-02 223455).txt", false},
        {"CRM.sync-conflict-20270102-223455-JIKMJ5D.txt", false},
        {".crm.txt.tarnwick-ab12cd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isConflictCopyName(c.name), c.copy);
    }
}

constexpr const char* kCopy = "crm.sync-conflict-20270102-223455-JIKMJ5D.txt";
constexpr const char* kBase = "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1";

class MergeCopies : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(dir / kBackupFolder); }

    fs::path crm() const { return dir / "crm.txt"; }
    fs::path backup(const std::string& name) const { return dir / kBackupFolder / name; }

    // Writes `file` with `bytes` and dates it `minutesAgo` minutes back.
    void writeDated(const fs::path& file, const std::string& bytes, int minutesAgo) {
        writeFile(file, bytes);
        fs::last_write_time(file, now - std::chrono::minutes(minutesAgo));
    }

    // Starts as the window does: crm.txt loaded, then MERGECPY.
    bool start() {
        LOADCRMF(h.state, h.ctx);
        h.box.shown.clear();
        return MERGECPY(h.state, h.ctx);
    }

    TempDir dir;
    CoreHarness h{dir.path()};
    const fs::file_time_type now = fs::file_time_type::clock::now();
};

// Yes: the copy's changes go into crm.txt against the newest backup older than both, the copy
// moves into backup/ under its own name, and the status line says what was done.
TEST_F(MergeCopies, YesMergesAgainstTheNewestOlderBackupAndMovesTheCopy) {
    writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), "Ann\r\n0", 90);  // older still
    writeDated(backup("crm_2_03-07-2024_14.05.09.txt"), kBase, 60);
    writeDated(backup("unsaved_03-07-2024_14.05.09.txt"), "Ann\r\ntyped", 50);  // no version
    // Another computer's version merged earlier is no base either.
    writeDated(backup("crm (conflicted copy 2027-01-01 101010).txt"), "Ann\r\n1\r\n++++\r\nZed",
               40);
    writeDated(backup("crm_conflict-20270101-101010_2.txt"), "Ann\r\n1\r\n++++\r\nZed", 40);
    writeDated(crm(), "Ann\r\n1\r\n++++\r\nBob\r\nhere\r\n++++\r\nCy\r\n1", 20);
    writeDated(dir / kCopy, "Ann\r\n1\r\n++++\r\nBob\r\nthere\r\n++++\r\nCy\r\nthere", 30);
    // A backup after both versions (this computer's last exit) is not the base.
    writeDated(backup("crm_3_03-07-2024_14.05.09.txt"),
               "Ann\r\n1\r\n++++\r\nBob\r\nhere\r\n++++\r\nCy\r\n1", 10);
    h.box.answers = {BoxAnswer::Yes};
    h.state.cfn = 3;

    EXPECT_TRUE(start());

    EXPECT_EQ(h.box.shown,
              (std::vector<ShownBox>{{"crm.txt has a copy from another computer: "
                                      "crm.sync-conflict-20270102-223455-JIKMJ5D.txt. Merge its "
                                      "changes into crm.txt?",
                                      "", BoxButtons::YesNo, BoxIcon::Question}}));
    const Records merged{"Ann\r\n1", "Bob\r\nhere", "Bob\r\nthere", "Cy\r\nthere"};
    EXPECT_EQ(readFile(crm()), test::joinRecords(merged));
    EXPECT_EQ(test::recordsOf(h.state.table), merged);
    EXPECT_EQ(h.state.cfn, 4) << "Cy, changed by the copy";
    EXPECT_FALSE(fs::exists(dir / kCopy));
    EXPECT_EQ(readFile(backup(kCopy)), "Ann\r\n1\r\n++++\r\nBob\r\nthere\r\n++++\r\nCy\r\nthere");
    EXPECT_EQ(h.status.last(),
              std::string("Merged ") + kCopy + ": 1 record taken, 1 kept in both versions");
    EXPECT_TRUE(h.errorReport.reports.empty());

    // The merged file is the run's own: a save asks nothing about it.
    EXPECT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Written);
    EXPECT_EQ(h.box.shown.size(), 1u);
}

// A backup older than both versions may still hold changes one side made after the two parted
// (this computer's exit between two sessions offline, or the other computer's exit backup that
// came over with the sync): as base it would make that side's edits look like the original, and
// the other side's older text would replace them. Such a backup, whose own changes one version
// does not hold at all, is passed over for the one before it.
TEST_F(MergeCopies, ABackupHoldingOneSidesLaterEditsIsNoBase) {
    struct Case {
        const char* what;
        const char* later;  // backup/crm_2_..., dated between the parting and both versions
        const char* ours;   // crm.txt
        const char* theirs;
        Records merged;
    };
    const Case cases[] = {
        {"this computer's exit between two sessions: a record changed",
         "Ann\r\n1\r\n++++\r\nBob\r\nhere\r\n++++\r\nCy\r\n1",
         "Ann\r\n2\r\n++++\r\nBob\r\nhere\r\n++++\r\nCy\r\n1",
         "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\nthere",
         {"Ann\r\n2", "Bob\r\nhere", "Cy\r\nthere"}},
        {"this computer's exit between two sessions: a contact added",
         "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1\r\n++++\r\nDee",
         "Ann\r\n1\r\n++++\r\nBob\r\nhere\r\n++++\r\nCy\r\n1\r\n++++\r\nDee",
         "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\nthere",
         {"Ann\r\n1", "Bob\r\nhere", "Cy\r\nthere", "Dee"}},
        {"the other computer's exit backup, synced into backup/",
         "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\nthere",
         "Ann\r\n2\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1",
         "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\nthere\r\n++++\r\nEd",
         {"Ann\r\n2", "Bob\r\n1", "Cy\r\nthere", "Ed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / kBackupFolder);
        fs::create_directory(dir / kBackupFolder);
        writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), kBase, 90);  // both had it
        writeDated(backup("crm_2_03-07-2024_15.05.09.txt"), c.later, 60);
        writeDated(crm(), c.ours, 20);
        writeDated(dir / kCopy, c.theirs, 40);
        h.state = ProgramState{};
        h.box.answers = {BoxAnswer::Yes};

        EXPECT_TRUE(start());

        EXPECT_EQ(test::recordsOf(h.state.table), c.merged);
        EXPECT_EQ(readFile(crm()), test::joinRecords(c.merged));
    }
}

// Without a version in backup/ older than both, every record of both is kept and the status
// line says so.
TEST_F(MergeCopies, WithoutAnOlderBackupEveryRecordOfBothIsKept) {
    writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), kBase, 5);  // newer than both
    writeDated(crm(), "Ann\r\n1\r\n++++\r\nBob\r\nhere", 20);
    writeDated(dir / kCopy, "Ann\r\n1\r\n++++\r\nBob\r\nthere\r\n++++\r\nDee", 30);
    h.box.answers = {BoxAnswer::Yes};

    EXPECT_TRUE(start());

    EXPECT_EQ(test::recordsOf(h.state.table),
              (Records{"Ann\r\n1", "Bob\r\nhere", "Bob\r\nthere", "Dee"}));
    EXPECT_EQ(readFile(crm()),
              "Ann\r\n1\r\n++++\r\nBob\r\nhere\r\n++++\r\nBob\r\nthere\r\n++++\r\nDee");
    EXPECT_EQ(h.status.last(), std::string("Merged ") + kCopy +
                                   ": no earlier version in backup/, so every record of both "
                                   "versions is kept (2 records added)");
}

// No: both files stay; the copy is not asked about again in this run, but at the next start.
TEST_F(MergeCopies, NoLeavesBothAndAsksAgainAtTheNextStart) {
    writeDated(crm(), kBase, 20);
    writeDated(dir / kCopy, "Ann\r\n2", 30);
    h.box.answers = {BoxAnswer::No};

    EXPECT_FALSE(start());
    EXPECT_EQ(h.box.shown.size(), 1u);
    EXPECT_EQ(readFile(crm()), kBase);
    EXPECT_EQ(readFile(dir / kCopy), "Ann\r\n2");
    EXPECT_FALSE(MERGECPY(h.state, h.ctx));
    EXPECT_EQ(h.box.shown.size(), 1u) << "not asked again in this run";

    h.state = ProgramState{};
    h.box.answers = {BoxAnswer::No};
    EXPECT_FALSE(start());
    EXPECT_EQ(h.box.shown.size(), 1u) << "asked again at the next start";
}

// A copy of that name already in backup/ is never replaced: the moved copy takes "_2".
TEST_F(MergeCopies, AMovedCopyNeverReplacesAFileInBackup) {
    writeDated(backup(kCopy), "an earlier copy of that name", 100);
    writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), kBase, 60);
    writeDated(crm(), kBase, 20);
    writeDated(dir / kCopy, "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1\r\n++++\r\nNew", 30);
    h.box.answers = {BoxAnswer::Yes};

    EXPECT_TRUE(start());

    EXPECT_EQ(readFile(backup(kCopy)), "an earlier copy of that name");
    EXPECT_EQ(readFile(backup("crm.sync-conflict-20270102-223455-JIKMJ5D_2.txt")),
              "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1\r\n++++\r\nNew");
    EXPECT_EQ(readFile(crm()), std::string(kBase) + "\r\n++++\r\nNew");
    EXPECT_FALSE(fs::exists(dir / kCopy));
}

// Several copies (two sync programs, or two conflicts) are asked about in name order, each
// merged into what the one before left.
TEST_F(MergeCopies, EachCopyInTurn) {
    writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), kBase, 60);
    writeDated(crm(), kBase, 20);
    const std::string nextcloud = "crm (conflicted copy 2027-01-02 223455).txt";
    writeDated(dir / kCopy, "Ann\r\n1\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n2", 30);
    writeDated(dir / nextcloud, "Ann\r\n2\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n1", 30);
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Yes};

    EXPECT_TRUE(start());

    ASSERT_EQ(h.box.shown.size(), 2u);
    EXPECT_NE(h.box.shown[0].text.find(nextcloud), std::string::npos);
    EXPECT_NE(h.box.shown[1].text.find(kCopy), std::string::npos);
    EXPECT_EQ(readFile(crm()), "Ann\r\n2\r\n++++\r\nBob\r\n1\r\n++++\r\nCy\r\n2");
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"backup", "crm.txt"}));
}

// The copy is merged, crm.txt was changed outside meanwhile too (answered Merge), and the write
// then fails: the table and CFN are as loaded, both files stay, and no merge is left over for
// the next command's status line.
TEST_F(MergeCopies, AFailedWriteLeavesTheTableAsItWasAndNoMergeToTell) {
    writeDated(backup("crm_1_03-07-2024_14.05.09.txt"), kBase, 60);
    writeDated(crm(), kBase, 20);
    const std::string copy = std::string(kBase) + "\r\n++++\r\nNew";
    writeDated(dir / kCopy, copy, 30);
    LOADCRMF(h.state, h.ctx);
    const std::string outside = std::string(kBase) + "\r\n++++\r\nFrom the phone";
    writeDated(crm(), outside, 10);
    h.box.shown.clear();
    h.box.answers = {BoxAnswer::Yes, BoxAnswer::Merge};
    h.state.cfn = 2;
    {
        const ScopedFileStepHook failRename(
            [](FileStep step, const fs::path&) { return step == FileStep::Rename ? EIO : 0; });
        EXPECT_FALSE(MERGECPY(h.state, h.ctx));
    }
    ASSERT_EQ(h.box.shown.size(), 2u);
    EXPECT_EQ(h.box.shown[1].text, kChangedFileQuestion);
    EXPECT_EQ(h.errorReport.reports.size(), 1u);
    EXPECT_EQ(test::recordsOf(h.state.table), (Records{"Ann\r\n1", "Bob\r\n1", "Cy\r\n1"}));
    EXPECT_EQ(h.state.cfn, 2);
    EXPECT_EQ(readFile(crm()), outside);
    EXPECT_EQ(readFile(dir / kCopy), copy);
    EXPECT_EQ(h.state.mergeNote, "");
}

// A run that could not read crm.txt may not replace it: no question.
TEST_F(MergeCopies, NothingIsAskedWhenCrmTxtCouldNotBeRead) {
    writeDated(dir / kCopy, "Ann\r\n2", 30);
    h.state.contactFileUnread = true;
    EXPECT_FALSE(MERGECPY(h.state, h.ctx));
    EXPECT_TRUE(h.box.shown.empty());
}

}  // namespace
}  // namespace tw
