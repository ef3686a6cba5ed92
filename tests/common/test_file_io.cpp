#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::HeldLock;
using test::ImmutableFile;
using test::listFolder;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The umask, read the only way umask() allows (fine here: no other thread runs
// meanwhile).
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Sets the umask for the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

mode_t modeOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

std::string bigText(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
    return text;
}

TEST(ErrorNumbers, FromErrno) {
    struct Case {
        int errnoValue;
        int number;
    };
    const Case cases[] = {
        {ENOENT, 53}, {EACCES, 70}, {EPERM, 70},  {EWOULDBLOCK, 70}, {EROFS, 70},
        {ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61},  {EIO, 57},         {ENOTDIR, 76},
        {EISDIR, 75}, {EMFILE, 67}, {ENFILE, 67}, {EINVAL, 57},      {EBUSY, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(errorNumberFromErrno(c.errnoValue), c.number);
    }
}

TEST(ReadWholeFile, ReadsEveryByte) {
    TempDir dir;
    const std::string cases[] = {
        "",
        "one line",
        std::string("nul\0inside\r\n\xff\x81\x9d", 16),
        bigText(3 * 1024 * 1024 + 17),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        writeFile(dir / "f.txt", bytes);
        const ReadResult r = readWholeFile(dir / "f.txt");
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.existed);
        EXPECT_TRUE(r.bytes == bytes);
    }
}

TEST(ReadWholeFile, CreatesAMissingFileEmpty) {
    TempDir dir;
    const ReadResult r = readWholeFile(dir / "new.txt");
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.existed);
    EXPECT_TRUE(r.bytes.empty());
    ASSERT_TRUE(fs::is_regular_file(dir / "new.txt"));
    EXPECT_EQ(fs::file_size(dir / "new.txt"), 0u);
    EXPECT_EQ(modeOf(dir / "new.txt"), 0666 & ~currentUmask());
}

TEST(ReadWholeFile, FailuresGiveTheirErrorNumbers) {
    TempDir dir;
    writeFile(dir / "locked.txt", "secret");
    HeldLock lock(dir / "locked.txt");
    ASSERT_TRUE(lock.locked());
    fs::create_directory(dir / "folder.txt");
    writeFile(dir / "plain", "x");

    struct Case {
        const char* name;
        fs::path file;
        int error;
        bool existed;
    };
    const Case cases[] = {
        {"locked by another opener", dir / "locked.txt", 70, true},
        {"a directory in the file's place", dir / "folder.txt", 75, true},
        {"missing folder", dir / "nowhere" / "crm.txt", 76, false},
        {"a file where a folder should be", dir / "plain" / "crm.txt", 76, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = readWholeFile(c.file);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.existed, c.existed);
        EXPECT_TRUE(r.bytes.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
    EXPECT_EQ(readFile(dir / "locked.txt"), "secret");
}

TEST(ReadWholeFile, ReleasesItsLockAfterReading) {
    TempDir dir;
    writeFile(dir / "f.txt", "abc");
    ASSERT_EQ(readWholeFile(dir / "f.txt").error, 0);
    HeldLock lock(dir / "f.txt");
    EXPECT_TRUE(lock.locked());
}

TEST(ReadWholeFile, ReadsAReadOnlyFile) {
    TempDir dir;
    writeFile(dir / "ro.txt", "kept");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    const ReadResult r = readWholeFile(dir / "ro.txt");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, "kept");
}

// An immutable file refuses opening for writing even to root, so the read falls
// back to read-only access; replacing it fails and leaves it whole.
TEST(ReadWholeFile, ReadsAnImmutableFileThatCannotBeReplaced) {
    TempDir dir;
    writeFile(dir / "crm.txt", "kept");
    ImmutableFile immutable(dir / "crm.txt");
    if (!immutable.ok()) {
        GTEST_SKIP() << "the immutable attribute is not available here";
    }
    ASSERT_LT(::open((dir / "crm.txt").c_str(), O_RDWR | O_CLOEXEC), 0) << "still writable";
    const ReadResult r = readWholeFile(dir / "crm.txt");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, "kept");
    EXPECT_EQ(writeWholeFile(dir / "crm.txt", "new"), 70);
    EXPECT_EQ(readFile(dir / "crm.txt"), "kept");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// A link whose target does not exist yet: the target is created empty, the link
// stays.
TEST(ReadWholeFile, LinkToAMissingFileCreatesItsTarget) {
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_symlink(fs::path("real") / "crm.txt", dir / "crm.txt");
    const ReadResult r = readWholeFile(dir / "crm.txt");
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(fs::is_symlink(dir / "crm.txt"));
    ASSERT_TRUE(fs::is_regular_file(dir / "real" / "crm.txt"));
    EXPECT_EQ(fs::file_size(dir / "real" / "crm.txt"), 0u);
}

TEST(ReadWholeFileInChunks, HandsOverEveryByteInOrder) {
    TempDir dir;
    const std::string cases[] = {"", "short", bigText(3 * 1024 * 1024 + 17)};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        writeFile(dir / "f.txt", bytes);
        std::string seen;
        int calls = 0;
        const ReadResult r = readWholeFileInChunks(dir / "f.txt", [&](std::string_view chunk) {
            seen.append(chunk);
            ++calls;
        });
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.existed);
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_TRUE(seen == bytes);
        EXPECT_EQ(calls == 0, bytes.empty());
    }
}

TEST(ReadWholeFileInChunks, FailsLikeReadWholeFile) {
    TempDir dir;
    writeFile(dir / "locked.txt", "secret");
    HeldLock lock(dir / "locked.txt");
    ASSERT_TRUE(lock.locked());
    fs::create_directory(dir / "folder.txt");
    for (const char* name : {"locked.txt", "folder.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        const ReadResult whole = readWholeFile(dir / name);
        fs::remove(dir / "new.txt");
        bool called = false;
        const ReadResult chunked =
            readWholeFileInChunks(dir / name, [&](std::string_view) { called = true; });
        EXPECT_EQ(chunked.error, whole.error);
        EXPECT_EQ(chunked.existed, whole.existed);
        EXPECT_FALSE(called);
    }
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
}

TEST(WholeFileWriterTest, PiecesOfEverySizeMakeTheContent) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    const std::string pieces[] = {"a",
                                  bigText(300),
                                  bigText(2 * 1024 * 1024),
                                  "b",
                                  bigText(1024 * 1024 - 1),
                                  "",
                                  bigText(1024 * 1024),
                                  "c"};
    std::string expected;
    WholeFileWriter writer(dir / "out.txt", false);
    for (const std::string& p : pieces) {
        writer.append(p);
        expected += p;
    }
    EXPECT_EQ(readFile(dir / "out.txt"), "old");  // nothing replaced before finish
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_TRUE(readFile(dir / "out.txt") == expected);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(WholeFileWriterTest, DroppedWithoutFinishChangesNothing) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    {
        WholeFileWriter writer(dir / "out.txt", false);
        writer.append(bigText(3 * 1024 * 1024));
    }
    EXPECT_EQ(readFile(dir / "out.txt"), "old");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(WholeFileWriterTest, LockHeldFromOpenToFinish) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    WholeFileWriter writer(dir / "out.txt", false);
    HeldLock other(dir / "out.txt");
    EXPECT_FALSE(other.locked());  // the writer holds it
    writer.append("new");
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "new");
}

TEST(WriteWholeFile, WritesExactlyTheBytes) {
    TempDir dir;
    const std::string cases[] = {
        "first", "", std::string("\0\r\n\x80\xff", 5), bigText(5 * 1024 * 1024 + 3), "short again",
    };
    for (const bool sync : {true, false}) {
        for (const std::string& bytes : cases) {
            SCOPED_TRACE(testing::Message() << "sync " << sync << " size " << bytes.size());
            EXPECT_EQ(writeWholeFile(dir / "out.txt", bytes, sync), 0);
            EXPECT_TRUE(readFile(dir / "out.txt") == bytes);
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
        }
    }
}

TEST(WriteWholeFile, NewFileGetsTheDefaultModeAndOldFileKeepsItsMode) {
    TempDir dir;
    ASSERT_EQ(writeWholeFile(dir / "new.txt", "n"), 0);
    EXPECT_EQ(modeOf(dir / "new.txt"), 0666 & ~currentUmask());

    writeFile(dir / "kept.txt", "old");
    ::chmod((dir / "kept.txt").c_str(), 0640);
    ASSERT_EQ(writeWholeFile(dir / "kept.txt", "new"), 0);
    EXPECT_EQ(modeOf(dir / "kept.txt"), 0640u);
    EXPECT_EQ(readFile(dir / "kept.txt"), "new");
}

TEST(WriteWholeFile, NewFilesFollowTheUmask) {
    TempDir dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0777}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        const fs::path file = dir / ("new" + std::to_string(mask) + ".txt");
        {
            ScopedUmask scoped(mask);
            ASSERT_EQ(writeWholeFile(file, "n", false), 0);
        }
        EXPECT_EQ(modeOf(file), 0666 & ~mask);
    }
}

// Learning the umask must not change it, even for a moment: another thread
// creating a file meanwhile would get the wrong permissions (0666 instead of
// 0644 under umask 022).
TEST(WriteWholeFile, NewFilesLeaveTheUmaskOfOtherThreadsAlone) {
    TempDir dir;
    ScopedUmask scoped(022);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i) {
            const fs::path file = dir / ("w" + std::to_string(i % 16));
            ::unlink(file.c_str());
            if (writeWholeFile(file, "x", false) != 0) {
                break;
            }
        }
        done = true;
    });
    int wrong = 0;
    int created = 0;
    const fs::path probe = dir / "probe";
    while (!done) {
        ::unlink(probe.c_str());
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        ++created;
        if ((st.st_mode & 0777) != 0644) {
            ++wrong;
        }
    }
    writer.join();
    EXPECT_GT(created, 0);
    EXPECT_EQ(wrong, 0) << "of " << created << " files created beside the writes";
}

TEST(WriteWholeFile, ReplacesTheRealFileBehindALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "crm.txt", "old");
    fs::create_symlink(fs::path("real") / "crm.txt", dir / "crm.txt");
    ASSERT_EQ(writeWholeFile(dir / "crm.txt", "new"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "crm.txt"));
    EXPECT_EQ(readFile(dir / "real" / "crm.txt"), "new");
    EXPECT_EQ(listFolder(dir / "real"), std::vector<std::string>{"crm.txt"});
}

TEST(WriteWholeFile, LockedTargetIsLeftWhole) {
    TempDir dir;
    writeFile(dir / "crm.txt", "old content");
    HeldLock lock(dir / "crm.txt");
    ASSERT_TRUE(lock.locked());
    EXPECT_EQ(writeWholeFile(dir / "crm.txt", "new content"), 70);
    EXPECT_EQ(readFile(dir / "crm.txt"), "old content");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST(WriteWholeFile, WriteFailingPartWayLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string old = bigText(1000);
    writeFile(dir / "crm.txt", old);
    int error = 0;
    {
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        error = writeWholeFile(dir / "crm.txt", bigText(1024 * 1024), true);
    }
    EXPECT_EQ(error, 61);
    EXPECT_TRUE(readFile(dir / "crm.txt") == old);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST(WriteWholeFile, FailuresGiveTheirErrorNumbers) {
    TempDir dir;
    fs::create_directory(dir / "folder.txt");
    writeFile(dir / "folder.txt" / "inside", "x");
    writeFile(dir / "plain", "x");
    struct Case {
        const char* name;
        fs::path file;
        int error;
    };
    const Case cases[] = {
        {"a directory in the file's place", dir / "folder.txt", 75},
        {"missing folder", dir / "nowhere" / "crm.txt", 76},
        {"a file where a folder should be", dir / "plain" / "crm.txt", 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWholeFile(c.file, "text"), c.error);
    }
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"folder.txt", "plain"}));
    EXPECT_EQ(listFolder(dir / "folder.txt"), std::vector<std::string>{"inside"});
    EXPECT_EQ(readFile(dir / "plain"), "x");
}

}  // namespace
}  // namespace tw
