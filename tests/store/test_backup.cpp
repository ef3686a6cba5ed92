/*
 * Runs the backup writer against real temporary folders and checks what lands on disk. A harness
 * supplies the program state, a settable clock and a recorder for error reports; a test loads
 * records, calls SAVEBACK, then compares the folder listing, the file bytes, the stored backup
 * number and the reports. SAVEBACK needs the backup folder to exist already, so tests either
 * create it by hand or call ensureBackupFolder first. The number lives in the state and reaches
 * the next run through the settings file, which the numbering test follows over several runs.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

using tw::test::joinRecords;

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The number goes in without padding and keeps its sign, the date is copied unchanged, and the
// colons of the time become dots: 2, "03-07-2024" and "09:05:03" give
// crm_2_03-07-2024_09.05.03.txt.
TEST(BackupFileName, Pieces) {
    struct Case {
        std::int32_t number;
        const char* date;
        const char* time;
        const char* name;
    };
    const Case cases[] = {
        {1, "03-07-2024", "14:05:09", "crm_1_03-07-2024_14.05.09.txt"},
        {2, "03-07-2024", "09:05:03", "crm_2_03-07-2024_09.05.03.txt"},
        {123, "12-31-1999", "23:59:59", "crm_123_12-31-1999_23.59.59.txt"},
        {-4, "01-01-2000", "00:00:00", "crm_-4_01-01-2000_00.00.00.txt"},
        {2147483647, "02-29-2028", "12:00:01", "crm_2147483647_02-29-2028_12.00.01.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupFileName(c.number, c.date, c.time), c.name);
    }
}

// Starts with an existing, empty backup folder and two records, so that the separator between
// records shows in the copy. The backup number starts at 0, which makes the first copy number 1.
class SaveBackup : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "backup");
        test::setRecords(h.state, {"Ada Quell\r\nDallas, Texas", "Tobin Marsh"});
    }
    std::vector<std::string> backups() const { return listFolder(dir / "backup"); }
    // Must stay declared before the harness: members are initialised in declaration order, and the
    // harness is built from this folder's path.
    TempDir dir;
    CoreHarness h{dir.path()};
};

// The time is taken from the first clock reading and the date from the second. With 23:59:59 on
// 12-31-2024 followed by 00:00:00 on 01-01-2025 and a number of 41 before, the name is
// crm_42_01-01-2025_23.59.59.txt.
TEST_F(SaveBackup, NamesFromTheClock) {
    struct Case {
        const char* name;
        std::vector<LocalTime> readings;  // time first, then date
        std::int32_t numberBefore;
        const char* file;
    };
    const Case cases[] = {
        {"first backup",
         {{2024, 3, 7, 14, 5, 9}, {2024, 3, 7, 14, 5, 9}},
         0,
         "crm_1_03-07-2024_14.05.09.txt"},
        {"zero-padded time",
         {{2024, 3, 7, 9, 5, 3}, {2024, 3, 7, 9, 5, 3}},
         4,
         "crm_5_03-07-2024_09.05.03.txt"},
        {"time read before date across midnight",
         {{2024, 3, 7, 23, 59, 59}, {2024, 3, 8, 0, 0, 0}},
         0,
         "crm_1_03-08-2024_23.59.59.txt"},
        {"year turns",
         {{2024, 12, 31, 23, 59, 59}, {2025, 1, 1, 0, 0, 0}},
         41,
         "crm_42_01-01-2025_23.59.59.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the listing below holds nothing but that case's copy.
        TempDir caseDir;
        fs::create_directory(caseDir / "backup");
        CoreHarness hc(caseDir.path());
        test::setRecords(hc.state, {"Only"});
        hc.state.backupNumber = c.numberBefore;
        hc.clock.readings = c.readings;
        hc.clock.time = {1990, 1, 1, 1, 1, 1};  // any third reading would show in the name
        SAVEBACK(hc.state, hc.ctx);
        // An empty queue shows that both readings were used. Together with the 1990 fallback time,
        // this pins the reads that shape the name to exactly these two.
        EXPECT_TRUE(hc.clock.readings.empty());
        EXPECT_EQ(hc.state.backupNumber, c.numberBefore + 1);
        EXPECT_EQ(listFolder(caseDir / "backup"), std::vector<std::string>{c.file});
        EXPECT_TRUE(hc.errorReport.reports.empty());
    }
}

// Records are joined by a line of four plus signs, with nothing after the last one, so a single
// record is written with no separator at all.
TEST_F(SaveBackup, ContentIsTheJoinedTable) {
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"),
              "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh");

    test::setRecords(h.state, {"Single\r\nrecord"});
    // Moves the clock on by one second, so the second name differs in its time as well as in its
    // number.
    h.clock.time.second = 10;
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(readFile(dir / "backup" / "crm_2_03-07-2024_14.05.10.txt"), "Single\r\nrecord");
    EXPECT_EQ(backups(), (std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt",
                                                   "crm_2_03-07-2024_14.05.10.txt"}));
}

// The copy is in crm.txt's encoding, and wholly in UTF-8 once any record holds a character that
// Windows-1252 cannot (wherever that record stands), also under a name found taken; nothing
// else is left in the folder.
TEST(SaveBackupEncoding, CrmEncodingOrUtf8WhenACharacterDoesNotFit) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::vector<std::string> records;
        // Puts a foreign file under number 1 first, which forces the copy to number 2.
        bool nameTaken;
        std::string bytes;
    };
    const std::string many(3 << 20, 'x');  // several of the writer's buffers before the last
    const Case cases[] = {
        {"UTF-8",
         TextEncoding::Utf8,
         {"M\u00FCller", "\u0141ucja"},
         false,
         "M\u00FCller\r\n++++\r\n\u0141ucja"},
        {"UTF-8 with its mark",
         TextEncoding::Utf8WithBom,
         {"M\u00FCller"},
         false,
         "\xEF\xBB\xBFM\u00FCller"},
        {"Windows-1252 that holds every record",
         TextEncoding::Windows1252,
         {"M\u00FCller \u20AC", "\u0160koda"},
         false,
         "M\xFCller \x80\r\n++++\r\n\x8Akoda"},
        {"Windows-1252, the first record does not fit",
         TextEncoding::Windows1252,
         {"\u0141ucja", "M\u00FCller"},
         false,
         "\u0141ucja\r\n++++\r\nM\u00FCller"},
        {"Windows-1252, the last record does not fit",
         TextEncoding::Windows1252,
         {"M\u00FCller", many, "\u0141ucja"},
         false,
         "M\u00FCller\r\n++++\r\n" + many + "\r\n++++\r\n\u0141ucja"},
        {"Windows-1252, does not fit, name taken",
         TextEncoding::Windows1252,
         {"M\u00FCller", "\u0141ucja"},
         true,
         "M\u00FCller\r\n++++\r\n\u0141ucja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        fs::create_directory(caseDir / "backup");
        CoreHarness hc(caseDir.path());
        test::setRecords(hc.state, c.records);
        hc.state.contactFileEncoding = c.encoding;
        std::vector<std::string> expected = {"crm_1_03-07-2024_14.05.09.txt"};
        if (c.nameTaken) {
            writeFile(caseDir / "backup" / expected[0], "another program's copy");
            expected.push_back("crm_2_03-07-2024_14.05.09.txt");
        }
        SAVEBACK(hc.state, hc.ctx);
        EXPECT_TRUE(hc.errorReport.reports.empty());
        EXPECT_EQ(listFolder(caseDir / "backup"), expected);
        // The last expected name is the copy SAVEBACK wrote, whether or not number 1 was taken.
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, which exceed 3
        // MB in one case.
        EXPECT_TRUE(readFile(caseDir / "backup" / expected.back()) == c.bytes);
        EXPECT_EQ(hc.state.contactFileEncoding, c.encoding);  // the file itself keeps its own
    }
}

// The clock stands still here, so the number alone keeps the three names apart.
TEST_F(SaveBackup, EveryRunTakesTheNextNumber) {
    SAVEBACK(h.state, h.ctx);
    SAVEBACK(h.state, h.ctx);
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.state.backupNumber, 3);
    EXPECT_EQ(backups(), (std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt",
                                                   "crm_2_03-07-2024_14.05.09.txt",
                                                   "crm_3_03-07-2024_14.05.09.txt"}));
}

// A copy already under the name (another Tarnwick in this folder closed in the same second
// with the same number) is never replaced: the next free numbers are tried, and the number
// used is the one kept for the settings.
TEST_F(SaveBackup, ExistingCopiesAreKeptAndTheNextFreeNumberTaken) {
    // The state starts at 0, so numbers 1 and 2 are tried and found taken before 3 is used.
    writeFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt", "another program's copy");
    writeFile(dir / "backup" / "crm_2_03-07-2024_14.05.09.txt", "a second one");
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.state.backupNumber, 3);
    EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"), "another program's copy");
    EXPECT_EQ(readFile(dir / "backup" / "crm_2_03-07-2024_14.05.09.txt"), "a second one");
    EXPECT_EQ(readFile(dir / "backup" / "crm_3_03-07-2024_14.05.09.txt"),
              joinRecords(test::recordsOf(h.state.table)));
    EXPECT_EQ(backups().size(), 3u);
    EXPECT_TRUE(h.errorReport.reports.empty());
}

// Another Tarnwick closing in the same second may write its copy under the very name this one
// is writing, after this one found the name free: that copy is kept, and this one goes under
// the next number.
TEST_F(SaveBackup, ACopyWrittenUnderTheSameNameMeanwhileIsKept) {
    // Limits the interference to the first rename. Without this flag the hook would occupy the
    // name of every retry as well.
    bool written = false;
    // Fires at the rename step, when the copy is about to get its final name. Returning 0 lets the
    // step go ahead, so it is the rename itself that must refuse to replace the file just written.
    ScopedFileStepHook other([&](FileStep step, const fs::path& target) {
        if (step == FileStep::Rename && !written) {
            written = true;
            writeFile(target, "the other window's copy");
        }
        return 0;
    });
    SAVEBACK(h.state, h.ctx);
    // If the hook did not run, no collision took place and the checks below would mean nothing.
    ASSERT_TRUE(written);
    EXPECT_EQ(backups(), (std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt",
                                                   "crm_2_03-07-2024_14.05.09.txt"}));
    EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"),
              "the other window's copy");
    EXPECT_EQ(readFile(dir / "backup" / "crm_2_03-07-2024_14.05.09.txt"),
              joinRecords(test::recordsOf(h.state.table)));
    EXPECT_EQ(h.state.backupNumber, 2);
    EXPECT_TRUE(h.errorReport.reports.empty());
}

// The number moves from 0 to 1 before the outcome of the write is known, so a failed backup uses
// up its number.
TEST_F(SaveBackup, MissingFolderIsReportedAndTheNumberStillUsed) {
    fs::remove(dir / "backup");
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.state.backupNumber, 1);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(76, "SAVEBACK")});
    // SAVEBACK does not create the folder itself, and it leaves no partial file in the working
    // folder either.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{});
}

TEST_F(SaveBackup, FolderReplacedByAFileIsReported) {
    fs::remove(dir / "backup");
    // A plain file under the folder's name gives the same report as a missing folder, and its
    // content must survive.
    writeFile(dir / "backup", "not a folder");
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.state.backupNumber, 1);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(76, "SAVEBACK")});
    EXPECT_EQ(readFile(dir / "backup"), "not a folder");
}

// Whole runs as the window makes them: settings read, backup written at exit, settings saved.
TEST(BackupNumbering, RunsOnThroughTheSettingsAndRestartsWithoutThem) {
    TempDir dir;
    fs::create_directory(dir / "backup");
    // Each run builds a new harness, so nothing carries over in memory: the number can come only
    // from the settings file, and taken names only from the backup folder.
    auto run = [&](const char* record, int second) {
        CoreHarness h(dir.path());
        FakeSettingsWindow window;
        // Reading the settings must come before SAVEBACK, which counts on from the loaded number,
        // and saving must come after it, or the next run would start from the old number.
        SETTINGS("get", h.state, h.ctx, window);
        test::setRecords(h.state, {record});
        h.clock.time.second = second;
        SAVEBACK(h.state, h.ctx);
        SETTINGS("save", h.state, h.ctx, window);
        EXPECT_TRUE(h.errorReport.reports.empty());
        return h.state.backupNumber;
    };
    EXPECT_EQ(run("first", 1), 1);
    // The line breaks around the text make it match a whole line, so a value such as 12 would not
    // pass for 1.
    EXPECT_NE(readFile(dir / "tarnwick.ini").find("\nBackupNumber= 1\n"), std::string::npos);
    EXPECT_EQ(run("second", 2), 2);
    EXPECT_EQ(listFolder(dir / "backup"),
              (std::vector<std::string>{"crm_1_03-07-2024_14.05.01.txt",
                                        "crm_2_03-07-2024_14.05.02.txt"}));

    // Without the settings the numbering starts again; a name already taken is passed over.
    fs::remove(dir / "tarnwick.ini");
    // The count restarts at 1, but the second is 1 again, so crm_1_03-07-2024_14.05.01.txt is
    // taken by "first". Number 2 is free at that second, because the earlier copy number 2 carries
    // 14.05.02.
    EXPECT_EQ(run("third", 1), 2);
    EXPECT_EQ(listFolder(dir / "backup").size(), 3u);
    EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.01.txt"), "first");
    EXPECT_EQ(readFile(dir / "backup" / "crm_2_03-07-2024_14.05.01.txt"), "third");
    EXPECT_NE(readFile(dir / "tarnwick.ini").find("\nBackupNumber= 2\n"), std::string::npos);
}

TEST(EnsureBackupFolder, Cases) {
    struct Case {
        const char* name;
        bool folderThere;
        bool fileThere;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"missing folder is created", false, false, {}},
        {"existing folder is kept", true, false, {}},
        {"a file in its place", false, true, {runtimeErrorText(75, "DLGPROC")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CoreHarness h(dir.path());
        if (c.folderThere) {
            fs::create_directory(dir / "backup");
            // An old copy inside shows that an existing folder is kept with its content, not
            // emptied or made anew.
            writeFile(dir / "backup" / "crm_1_x.txt", "old");
        }
        if (c.fileThere) {
            writeFile(dir / "backup", "file");
        }
        ensureBackupFolder(h.ctx);
        EXPECT_EQ(h.errorReport.reports, c.reports);
        if (c.fileThere) {
            EXPECT_EQ(readFile(dir / "backup"), "file");
        } else {
            EXPECT_TRUE(fs::is_directory(dir / "backup"));
        }
        if (c.folderThere) {
            EXPECT_EQ(listFolder(dir / "backup"), std::vector<std::string>{"crm_1_x.txt"});
        }
    }
}

TEST(EnsureBackupFolder, MissingWorkingFolderIsReported) {
    TempDir dir;
    // The harness points at a folder that does not exist. Only the backup folder itself may be
    // created, not its missing parent, and the report differs from the one for a file in its
    // place.
    CoreHarness h(dir / "gone");
    ensureBackupFolder(h.ctx);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(76, "DLGPROC")});
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(BackupNumbering, NextNumberStartsAgainAtOneInsteadOfGoingNegative) {
    struct Case {
        std::int32_t before;
        std::int32_t after;
    };
    // The largest 32-bit value goes back to 1, since adding one would overflow, and negative
    // values restart at 1 too. The smallest value is spelled as a subtraction because 2147483648
    // does not fit a 32-bit int before the minus sign is applied.
    const Case cases[] = {
        {0, 1}, {1, 2}, {41, 42}, {2147483646, 2147483647}, {2147483647, 1}, {-2147483647 - 1, 1},
        {-5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(nextBackupNumber(c.before), c.after);
    }
    TempDir dir;
    fs::create_directory(dir / "backup");
    CoreHarness h(dir.path());
    test::setRecords(h.state, {"Only"});
    // The same wrap seen through SAVEBACK: both the stored number and the file name must show 1.
    h.state.backupNumber = 2147483647;
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.state.backupNumber, 1);
    EXPECT_EQ(listFolder(dir / "backup"),
              std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt"});
}

// A backup copy gets crm.txt's permission bits; a new backup folder is owner-only when crm.txt
// is not readable by others.
TEST(BackupPrivacy, CopiesAreAsPrivateAsTheContactFile) {
    struct Case {
        int contactMode;  // -1: no crm.txt
        unsigned backupMode;
        unsigned folderMode;
    };
    // Fixes the process-wide mask so that the default modes are known: 0644 for files and 0755 for
    // folders, as expected without a crm.txt. The old mask is put back at the end for the tests
    // that follow.
    const mode_t mask = ::umask(022);
    // Execute bits are dropped from copies, so 0755 gives 0644. The 0660 case needs the mode set
    // explicitly, because the mask alone would cut it to 0640. The folder is 0755 only where
    // others may read crm.txt; 0640 already makes it 0700.
    const Case cases[] = {{0600, 0600, 0700}, {0640, 0640, 0700}, {0644, 0644, 0755},
                          {0660, 0660, 0700}, {0755, 0644, 0755}, {0700, 0600, 0700},
                          {-1, 0644, 0755}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contactMode);
        TempDir dir;
        CoreHarness h(dir.path());
        if (c.contactMode >= 0) {
            writeFile(dir / "crm.txt", "Only");
            ::chmod((dir / "crm.txt").c_str(), static_cast<mode_t>(c.contactMode));
        }
        // Must follow the chmod above, since a new folder takes its mode from crm.txt as it stands
        // at this moment.
        ensureBackupFolder(h.ctx);
        test::setRecords(h.state, {"Only"});
        SAVEBACK(h.state, h.ctx);
        EXPECT_TRUE(h.errorReport.reports.empty());
        EXPECT_EQ(fileModeOf(dir / "backup"), static_cast<int>(c.folderMode));
        EXPECT_EQ(fileModeOf(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"),
                  static_cast<int>(c.backupMode));
    }
    ::umask(mask);
}

// A backup folder that is a link planted by another user is not followed.
TEST(BackupPrivacy, AFolderLinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    TempDir dir;
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "backup");
    // Changes the owner of the link itself, not of the folder it points to. If this fails, the
    // link still belongs to the running user and the test would check nothing.
    ASSERT_EQ(::lchown((dir / "backup").c_str(), 65534, 65534), 0);
    CoreHarness h(dir.path());
    test::setRecords(h.state, {"Only"});
    SAVEBACK(h.state, h.ctx);
    // The refusal has its own error, distinct from that of a missing folder, and the number is
    // used up here as well.
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(70, "SAVEBACK")});
    EXPECT_EQ(h.state.backupNumber, 1);
    EXPECT_TRUE(listFolder(dir / "elsewhere").empty());
}

}  // namespace
}  // namespace tw::test
