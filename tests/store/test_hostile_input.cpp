// Huge and hostile input: contact files of binary bytes, NULs, a million empty records, a
// 10 MB title line, a 2.5 GB file under an address-space limit, a link planted by another user,
// and settings files with huge values. No crash, no hang, nothing changed on disk unasked.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/runtime_error.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/loaded_contact_file.h"
#include "support/record_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using tw::test::splitRecords;

#if defined(__SANITIZE_ADDRESS__)
#define TW_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_UNDER_SANITIZER 1
#endif
#endif

namespace tw::test {
namespace {

namespace fs = std::filesystem;

std::string emptyRecords(size_t count) {
    std::string text = "A";
    for (size_t i = 0; i < count; ++i) {
        text += "\r\n++++\r\n";
    }
    return text;
}

// Each file is loaded as it is: the table holds what the format says, at most eleven boxes
// are shown, crm.txt is not touched by the load, and saving the table unchanged writes the
// same bytes back (no byte is lost or converted on the way).
TEST(HostileContactFile, LoadsWithoutChangingTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t records;
        size_t boxes;
    };
    const std::string title(10 * 1024 * 1024, 'T');
    const Case cases[] = {
        {"every byte value, 2 MB", mixedBytes(2 * 1024 * 1024), 0, 0},
        {"NULs only, 1 MB", std::string(1024 * 1024, '\0'), 1, 0},
        {"NULs around delimiters", std::string("\0\0\r\n++++\r\n\0", 11), 2, 0},
        {"a million empty records", emptyRecords(1000000), 1000001, 11},
        {"a 10 MB title line", title + "\r\nsecond line", 1, 0},
        {"a 10 MB line of plus signs", std::string(10 * 1024 * 1024 + 2, '+'), 2621441, 11},
        {"lone CRs and LFs inside", "A\rB\nC\r\r\n\nD", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedContactFile file(c.bytes);
        CoreHarness& h = file.h;
        if (c.records != 0) {
            EXPECT_EQ(h.state.table.count(), c.records);
        }
        EXPECT_LE(h.box.shown.size(), 11u);
        EXPECT_EQ(h.box.shown.size(), c.boxes);
        EXPECT_TRUE(h.errorReport.reports.empty());
        EXPECT_TRUE(readFile(file.dir / "crm.txt") == c.bytes) << "the load changed crm.txt";
        EXPECT_EQ(listFolder(file.dir.path()), std::vector<std::string>{"crm.txt"});

        const std::vector<std::string> loaded = test::recordsOf(h.state.table);
        ASSERT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Written);
        LOADCRMF(h.state, h.ctx);
        EXPECT_TRUE(test::recordsOf(h.state.table) == loaded)
            << "saved and loaded again, the table changed";
    }
}

// A crm.txt of 2.5 GB (sparse, so it costs no disk) read under an address-space limit far
// below its size: error 7 "Out of memory" from LOADCRMF, the seed shown in memory only, and
// crm.txt never replaced in the run, neither by the seed nor by a save.
TEST(HostileContactFile, TooLargeForMemoryIsReportedAndNeverReplaced) {
#ifdef TW_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    TempDir dir;
    const auto size = static_cast<off_t>(2560) * 1024 * 1024;
    {
        std::ofstream(dir / "crm.txt") << "Huge\r\nrecord";
        ASSERT_EQ(::truncate((dir / "crm.txt").c_str(), size), 0);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;  // 1 GiB of address space
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            std::_Exit(100);
        }
        CoreHarness h(dir.path());
        LOADCRMF(h.state, h.ctx);
        if (h.errorReport.reports != std::vector<std::string>{runtimeErrorText(7, "LOADCRMF")}) {
            std::_Exit(101);
        }
        if (test::recordsOf(h.state.table) != splitRecords(kSeedText) ||
            !h.state.contactFileUnread) {
            std::_Exit(102);
        }
        if (saveRecordTable(h.state, h.ctx, "SAVECFN") != ContactWrite::Refused) {
            std::_Exit(103);
        }
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fs::file_size(dir / "crm.txt"), static_cast<std::uintmax_t>(size));
    std::ifstream in(dir / "crm.txt", std::ios::binary);
    std::string start(12, '\0');
    in.read(start.data(), 12);
    EXPECT_EQ(start, "Huge\r\nrecord");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// A crm.txt that is a link another user planted to a file of theirs: error 70 from the load,
// the seed in memory only, and neither the link nor its target written.
TEST(HostileContactFile, APlantedLinkIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    TempDir dir;
    writeFile(dir / "theirs.txt", "");
    fs::create_symlink(dir / "theirs.txt", dir / "crm.txt");
    ASSERT_EQ(::lchown((dir / "crm.txt").c_str(), kNobody, kNobody), 0);
    CoreHarness h(dir.path());
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(70, "LOADCRMF")});
    EXPECT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Refused);
    EXPECT_EQ(readFile(dir / "theirs.txt"), "") << "the seed went through the link";
    EXPECT_TRUE(fs::is_symlink(dir / "crm.txt"));
}

// Settings files with huge values, a huge file and a FIFO in the file's place: the values are
// clamped, "get" returns at once, and nothing is written.
TEST(HostileSettingsFile, HugeValuesAreClampedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        int height;
        std::int32_t cfn;
        std::int32_t backupNumber;
    };
    const std::string longValue(5 * 1024 * 1024, '9');
    const Case cases[] = {
        {"beyond 32 bits",
         "[All]\nWidth= 99999999999999999999\nHeight=-99999999999999999999\nCFN= 4294967297\n"
         "BackupNumber= 2147483648\n",
         2147483647, -2147483647 - 1, 2147483647, 2147483647},
        {"a 5 MB value", "[All]\nWidth= " + longValue + "\nCFN= 3\n", 2147483647, 800, 3, 0},
        {"a 5 MB find term", "[All]\nRESearchTerm=" + longValue + "\nCFN= 2\n", 800, 800, 2, 0},
        {"binary bytes", mixedBytes(64 * 1024), 800, 800, 1, 0},
        {"keys after 20 MB of junk (beyond what is read)",
         std::string(20 * 1024 * 1024, 'j') + "\n[All]\nCFN= 9\n", 800, 800, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CoreHarness h(dir.path());
        FakeSettingsWindow window;
        writeFile(dir / "tarnwick.ini", c.text);
        SETTINGS("get", h.state, h.ctx, window);
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
        EXPECT_EQ(h.state.cfn, c.cfn);
        EXPECT_EQ(h.state.backupNumber, c.backupNumber);
        EXPECT_LE(h.state.findTerm.size(), 99u);
        EXPECT_TRUE(readFile(dir / "tarnwick.ini") == c.text);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"tarnwick.ini"});
    }

    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "tarnwick.ini").c_str(), 0644), 0);
    CoreHarness h(dir.path());
    FakeSettingsWindow window;
    SETTINGS("get", h.state, h.ctx, window);  // would block forever if the FIFO were opened
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(h.state.cfn, 1);
}

}  // namespace
}  // namespace tw::test
