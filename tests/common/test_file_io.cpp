#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/process_signals.h"
#include "support/file_faults.h"
#include "support/new_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::HeldLock;
using test::ImmutableFile;
using test::listFolder;
using test::mixedBytes;
using test::readFile;
using test::TempDir;
using test::writeFile;
using test::writeNewFile;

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
    // umask() returns the former mask while setting the new one, so a single call does both. The
    // destructor puts the saved mask back.
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    // A copy would restore the saved mask a second time, at the end of its own scope.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

mode_t modeOf(const fs::path& file) {
    // The struct starts zeroed, so a failed stat gives mode 0. stat follows links, so for a link
    // this is the mode of its target.
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type,
    // so the result compares directly with values such as 0644.
    return st.st_mode & 07777;
}

TEST(ErrorNumbers, FromErrno) {
    struct Case {
        int errnoValue;
        int number;
    };
    // Several causes share one number: a full disk, a used-up quota and the file-size limit all
    // give 61, and a refused lock (EWOULDBLOCK) gives 70 like a refused permission. EINVAL and
    // EBUSY give the same 57 as EIO.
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
    // The length 16 is passed because the text would otherwise end at its first nul. It covers the
    // 15 bytes written out plus the literal's closing nul.
    const std::string cases[] = {
        "",
        "one line",
        std::string("nul\0inside\r\n\xff\x81\x9d", 16),
        mixedBytes(3 * 1024 * 1024 + 17),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        writeFile(dir / "f.txt", bytes);
        const ReadResult r = readWholeFile(dir / "f.txt");
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.existed);
        // A bare comparison keeps a mismatch from printing megabytes of binary data.
        EXPECT_TRUE(r.bytes == bytes);
    }
}

TEST(ReadWholeFile, CreatesAMissingFileEmpty) {
    TempDir dir;
    const ReadResult r = readWholeFile(dir / "new.txt");
    EXPECT_EQ(r.error, 0);
    // existed tells how things stood before the call, so it is false although the file is there
    // afterwards.
    EXPECT_FALSE(r.existed);
    EXPECT_TRUE(r.bytes.empty());
    ASSERT_TRUE(fs::is_regular_file(dir / "new.txt"));
    EXPECT_EQ(fs::file_size(dir / "new.txt"), 0u);
    // Under umask 022 this is 0644: an empty file made by a read gets the permissions of an
    // ordinary new file.
    EXPECT_EQ(modeOf(dir / "new.txt"), 0666 & ~currentUmask());
}

// A lock that another Tarnwick holds for the moment of its own write is waited out by a read
// and by a write; one held for good is reported (see FailuresGiveTheirErrorNumbers).
TEST(FileLock, ALockHeldForAMomentIsWaitedOut) {
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "write" : "read");
        TempDir dir;
        writeFile(dir / "searchterms.txt", "old");
        auto lock = std::make_unique<HeldLock>(dir / "searchterms.txt");
        // The lock is held before the thread starts, so the read or write below begins while the
        // file is locked unless 100 ms have already passed.
        ASSERT_TRUE(lock->locked());
        std::thread other([&lock] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lock->release();
        });
        if (writing) {
            EXPECT_EQ(writeWholeFile(dir / "searchterms.txt", "new"), 0);
        } else {
            const ReadResult read = readWholeFile(dir / "searchterms.txt");
            EXPECT_EQ(read.error, 0);
            EXPECT_EQ(read.bytes, "old");
        }
        // The thread uses lock by reference, so it has to end before lock goes out of scope.
        other.join();
        EXPECT_EQ(readFile(dir / "searchterms.txt"), writing ? "new" : "old");
    }
}

TEST(ReadWholeFile, FailuresGiveTheirErrorNumbers) {
    TempDir dir;
    writeFile(dir / "locked.txt", "secret");
    // The holder and the reader are in the same process, so the lock has to belong to the opened
    // file and not to the process for the two to conflict.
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
    // existed is true for the lock and the directory because something has that name, even though
    // its content could not be read. On both missing paths it is false.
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
    // A read creates a missing file but not the folder it would be in.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
    EXPECT_EQ(readFile(dir / "locked.txt"), "secret");
}

TEST(ReadWholeFile, ReleasesItsLockAfterReading) {
    TempDir dir;
    writeFile(dir / "f.txt", "abc");
    ASSERT_EQ(readWholeFile(dir / "f.txt").error, 0);
    // A read that kept its locked descriptor open would make this attempt fail.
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
    // Declared after dir, so it is destroyed first. Even root cannot delete an immutable file, so
    // the attribute has to be gone before the folder is cleared.
    ImmutableFile immutable(dir / "crm.txt");
    if (!immutable.ok()) {
        GTEST_SKIP() << "the immutable attribute is not available here";
    }
    // This proves the setup: if the file could be opened for writing, the read below would not
    // reach its read-only fallback.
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
    // A relative target is resolved from the link's own folder, not from the current one, so the
    // new file belongs in real.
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
    constexpr size_t kMiB = 1024 * 1024;
    // Read ahead on a thread of its own past one read buffer: sizes around the buffer's and
    // more buffers than are read ahead.
    const std::string cases[] = {"",
                                 "short",
                                 mixedBytes(kMiB - 1),
                                 mixedBytes(kMiB),
                                 mixedBytes(kMiB + 1),
                                 mixedBytes(3 * kMiB + 17),
                                 mixedBytes(9 * kMiB)};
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
        EXPECT_EQ(r.fingerprint.size, bytes.size());
        EXPECT_EQ(r.fingerprint.hash, contentHash(bytes)) << "the hash of the bytes handed over";
    }
}

// A consumer that fails part-way (out of memory) ends the read there; the file is not left
// locked or open.
TEST(ReadWholeFileInChunks, AConsumerThatThrowsEndsTheRead) {
    TempDir dir;
    writeFile(dir / "f.txt", mixedBytes(9 * 1024 * 1024));
    int calls = 0;
    EXPECT_THROW(readWholeFileInChunks(dir / "f.txt",
                                       [&](std::string_view) {
                                           if (++calls == 3) {
                                               throw std::bad_alloc();
                                           }
                                       }),
                 std::bad_alloc);
    EXPECT_EQ(calls, 3);
    HeldLock lock(dir / "f.txt");
    EXPECT_TRUE(lock.locked());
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
        // The first read creates new.txt, so it is removed again to let the chunked read meet the
        // same missing file. For the other two names there is nothing to remove.
        fs::remove(dir / "new.txt");
        bool called = false;
        const ReadResult chunked =
            readWholeFileInChunks(dir / name, [&](std::string_view) { called = true; });
        EXPECT_EQ(chunked.error, whole.error);
        EXPECT_EQ(chunked.existed, whole.existed);
        // Two of the names fail before any content is read, and the new file is empty, so none of
        // them has a chunk to hand over.
        EXPECT_FALSE(called);
    }
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
}

TEST(WholeFileWriterTest, PiecesOfEverySizeMakeTheContent) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    // The sizes run from empty to 2 MiB, with pieces exactly at and one byte below 1 MiB. "b" and
    // the piece after it add up to exactly 1 MiB, so boundaries are met both by one piece and by a
    // sum.
    const std::string pieces[] = {"a",
                                  mixedBytes(300),
                                  mixedBytes(2 * 1024 * 1024),
                                  "b",
                                  mixedBytes(1024 * 1024 - 1),
                                  "",
                                  mixedBytes(1024 * 1024),
                                  "c"};
    std::string expected;
    WholeFileWriter writer(dir / "out.txt", false);
    for (const std::string& p : pieces) {
        writer.append(p);
        expected += p;
    }
    EXPECT_EQ(readFile(dir / "out.txt"), "old");  // nothing replaced before finish
    EXPECT_EQ(writer.finish(), 0);
    // A repeated finish gives the same result again and leaves the written file as it is.
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_TRUE(readFile(dir / "out.txt") == expected);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
}

// Room claimed ahead for more bytes than come is given back, a claim for fewer still takes
// all, and a flushed write of many megabytes (the disk asked to start on them from a thread of
// its own) holds exactly its bytes, which the written fingerprint names.
TEST(WholeFileWriterTest, ExpectedBytesAreOnlyAHint) {
    constexpr size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::uint64_t expected;
        size_t size;
        bool sync;
    };
    const Case cases[] = {
        {"far more expected than written", 64 * kMiB, 10, false},
        {"exactly what is written", 3 * kMiB + 1, 3 * kMiB + 1, false},
        {"fewer expected than written", kMiB, 5 * kMiB + 7, false},
        {"nothing written", 2 * kMiB, 0, false},
        {"flushed, many megabytes", 13 * kMiB, 12 * kMiB + 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "out.txt", mixedBytes(9 * kMiB));  // a large file replaced
        const std::string bytes = mixedBytes(c.size);
        const ReplaceCheck anything{{}, [](const std::optional<std::string>&) { return true; }};
        WholeFileWriter writer(dir / "out.txt", c.sync, WriteRules{.check = &anything});
        writer.expectBytes(c.expected);
        for (size_t at = 0; at < bytes.size(); at += 300 * 1024) {
            writer.append(std::string_view(bytes).substr(at, 300 * 1024));
        }
        ASSERT_EQ(writer.finish(), 0);
        EXPECT_TRUE(readFile(dir / "out.txt") == bytes);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
        EXPECT_EQ(static_cast<size_t>(st.st_size), c.size);
        EXPECT_LT(static_cast<size_t>(st.st_blocks) * 512, c.size + kMiB)
            << "room claimed beyond the content is given back";
        EXPECT_TRUE(sameContent(writer.written(), readWholeFile(dir / "out.txt").fingerprint));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
    }
}

TEST(WholeFileWriterTest, DroppedWithoutFinishChangesNothing) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    {
        // The writer is destroyed at the end of this block without finish, which has to discard
        // its temporary file along with the 3 MiB.
        WholeFileWriter writer(dir / "out.txt", false);
        writer.append(mixedBytes(3 * 1024 * 1024));
    }
    EXPECT_EQ(readFile(dir / "out.txt"), "old");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(WholeFileWriterTest, LockHeldFromOpenToFinish) {
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    WholeFileWriter writer(dir / "out.txt", false);
    // Nothing has been appended yet: opening the writer is enough to take the lock.
    HeldLock other(dir / "out.txt");
    EXPECT_FALSE(other.locked());  // the writer holds it
    writer.append("new");
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "new");
}

TEST(WriteWholeFile, WritesExactlyTheBytes) {
    TempDir dir;
    // The cases write to one file in turn, so each replaces the one before. "short again" follows
    // 5 MiB, which would show if a tail of the longer content stayed behind.
    const std::string cases[] = {
        "first",       "", std::string("\0\r\n\x80\xff", 5), mixedBytes(5 * 1024 * 1024 + 3),
        "short again",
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
    // Replacing by rename brings in a new file with a mode of its own, so the old 0640 has to be
    // carried over to it.
    ASSERT_EQ(writeWholeFile(dir / "kept.txt", "new"), 0);
    EXPECT_EQ(modeOf(dir / "kept.txt"), 0640u);
    EXPECT_EQ(readFile(dir / "kept.txt"), "new");
}

TEST(WriteWholeFile, NewFilesFollowTheUmask) {
    TempDir dir;
    // The modes expected are 0666, 0644, 0640, 0600 and 0. A file with mode 0 can still be checked
    // because stat needs no permission on the file itself.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0777}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        // The mask appears in decimal, so 022 gives new18.txt. A name for each mask makes every
        // write create a file instead of keeping an old file's mode.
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
            // Sixteen names are used over and over, and each is unlinked first, so every write
            // makes a new file and needs the umask to choose its mode.
            const fs::path file = dir / ("w" + std::to_string(i % 16));
            ::unlink(file.c_str());
            if (writeWholeFile(file, "x", false) != 0) {
                // Leaving the loop on a failure still reaches the line that sets done; otherwise
                // the probing loop below would not end.
                break;
            }
        }
        done = true;
    });
    int wrong = 0;
    int created = 0;
    const fs::path probe = dir / "probe";
    // The probe is removed each time round because open applies the umask just when it creates the
    // file. One probe made under a changed mask, say 0, would have mode 0666 and be counted as
    // wrong.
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
    // With no probe created, a count of zero wrong ones would prove nothing.
    EXPECT_GT(created, 0);
    EXPECT_EQ(wrong, 0) << "of " << created << " files created beside the writes";
}

TEST(WriteWholeFile, ReplacesTheRealFileBehindALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "crm.txt", "old");
    fs::create_symlink(fs::path("real") / "crm.txt", dir / "crm.txt");
    // A rename onto the link's own name would turn the link into a plain file and leave the real
    // one old, so the write has to work on the resolved path.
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
    const std::string old = mixedBytes(1000);
    writeFile(dir / "crm.txt", old);
    int error = 0;
    {
        // The limit of 64 KiB stops a 1 MiB write after it has begun. The block ends the limit
        // before the checks, so it covers nothing but the write.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        error = writeWholeFile(dir / "crm.txt", mixedBytes(1024 * 1024), true);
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
    // The listing also shows that the missing folder was not created on the way to the error.
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"folder.txt", "plain"}));
    EXPECT_EQ(listFolder(dir / "folder.txt"), std::vector<std::string>{"inside"});
    EXPECT_EQ(readFile(dir / "plain"), "x");
}

// What a write asked of the disk, step by step, as the file layer's seam sees it.
std::vector<FileStep> stepsOf(const std::function<int()>& write, int* result = nullptr) {
    std::vector<FileStep> steps;
    // Returning 0 lets a step go ahead, so the hook records without disturbing the write. It is
    // lifted when this function returns.
    ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
        steps.push_back(step);
        return 0;
    });
    const int e = write();
    if (result != nullptr) {
        *result = e;
    }
    return steps;
}

// A write that reports success has its bytes on disk before the name changes, and the rename
// on disk before it returns: data flushed, then renamed, then the folder flushed.
TEST(WriteWholeFile, FlushesTheDataBeforeTheRenameAndTheFolderAfterIt) {
    TempDir dir;
    writeFile(dir / "crm.txt", "old");
    int error = -1;
    const std::vector<FileStep> steps = stepsOf(
        [&] { return writeWholeFile(dir / "crm.txt", mixedBytes(3 * 1024 * 1024)); }, &error);
    ASSERT_EQ(error, 0);
    std::vector<FileStep> order;  // the steps other than the writes, in order
    for (const FileStep s : steps) {
        if (s != FileStep::Write) {
            order.push_back(s);
        }
    }
    EXPECT_EQ(order,
              (std::vector<FileStep>{FileStep::Lock, FileStep::CreateTemporary, FileStep::FlushData,
                                     FileStep::Rename, FileStep::Close, FileStep::FlushFolder}));
    const auto lastWrite = std::find(steps.rbegin(), steps.rend(), FileStep::Write);
    const auto flush = std::find(steps.begin(), steps.end(), FileStep::FlushData);
    EXPECT_LT(steps.rend() - lastWrite - 1, flush - steps.begin()) << "a write after the flush";
}

// Writing unflushed (benchmarks) skips both flushes and nothing else.
TEST(WriteWholeFile, UnsyncedWriteSkipsOnlyTheFlushes) {
    TempDir dir;
    const std::vector<FileStep> steps =
        stepsOf([&] { return writeWholeFile(dir / "crm.txt", "new", false); });
    // Three bytes go out in a single Write, so the whole list can be compared as it stands.
    EXPECT_EQ(steps, (std::vector<FileStep>{FileStep::CreateTemporary, FileStep::Write,
                                            FileStep::Rename, FileStep::Close}));
}

// Each step failing: the error number of its errno, the old file whole, no temporary file.
TEST(WriteWholeFile, AFailingStepLeavesTheOldFile) {
    struct Case {
        FileStep step;
        int errnoValue;
        int error;
    };
    // Write and FlushData each appear with two errnos to show that the number follows the cause
    // and not the step. The steps after the rename are not listed: by then the old file has been
    // replaced.
    const Case cases[] = {
        {FileStep::CreateTemporary, ENOSPC, 61},
        {FileStep::Write, ENOSPC, 61},
        {FileStep::Write, EIO, 57},
        {FileStep::FlushData, EIO, 57},
        {FileStep::FlushData, ENOSPC, 61},
        {FileStep::Rename, EACCES, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "step " << static_cast<int>(c.step) << " errno " << c.errnoValue);
        TempDir dir;
        writeFile(dir / "crm.txt", "old content");
        // The returned errno makes the chosen step fail as if the system had reported it; the
        // other steps get 0 and run normally. A new hook is set for each case.
        ScopedFileStepHook hook(
            [&](FileStep step, const fs::path&) { return step == c.step ? c.errnoValue : 0; });
        EXPECT_EQ(writeWholeFile(dir / "crm.txt", mixedBytes(2 * 1024 * 1024)), c.error);
        EXPECT_EQ(readFile(dir / "crm.txt"), "old content");
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
    }
}

// A folder that refuses the temporary file (the seam fails its creation with EACCES, as a
// folder the user may not write does) gets the file rewritten in place: with `inPlace` the
// hook says so, and passes every other step on to `next`.
FileStepHook inPlaceHook(const std::function<int(FileStep)>& next = {}) {
    return [next](FileStep step, const fs::path&) {
        if (step == FileStep::CreateTemporary) {
            return EACCES;
        }
        return next ? next(step) : 0;
    };
}

// A write interrupted by a signal before it wrote anything (EINTR) is made again, in a
// replacement and in place alike: the file gets all its bytes and no error is reported.
TEST(WriteWholeFile, AnInterruptedWriteIsMadeAgain) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replacement");
        TempDir dir;
        writeFile(dir / "crm.txt", "old content");
        int interruptions = 0;
        const auto interruptTheFirstWrites = [&](FileStep step) {
            if (step == FileStep::Write && interruptions < 3) {
                ++interruptions;
                return EINTR;
            }
            return 0;
        };
        ScopedFileStepHook hook(inPlace ? inPlaceHook(interruptTheFirstWrites)
                                        : [&](FileStep step, const fs::path&) {
                                              return interruptTheFirstWrites(step);
                                          });
        const std::string bytes = mixedBytes(2 * 1024 * 1024 + 5);
        EXPECT_EQ(writeWholeFile(dir / "crm.txt", bytes), 0);
        EXPECT_EQ(interruptions, 3);
        EXPECT_TRUE(readFile(dir / "crm.txt") == bytes);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
    }
}

// A write in place is as durable as a replacement: its bytes and its new length are flushed
// to disk before it reports success (and only the unflushed write skips the flush).
TEST(WriteWholeFile, AWriteInPlaceIsFlushedBeforeItReportsSuccess) {
    for (const bool sync : {true, false}) {
        SCOPED_TRACE(sync ? "flushed" : "unflushed");
        TempDir dir;
        writeFile(dir / "crm.txt", "old content");
        std::vector<FileStep> steps;  // the steps other than the writes, in order
        ScopedFileStepHook hook(inPlaceHook([&](FileStep step) {
            if (step != FileStep::Write) {
                steps.push_back(step);
            }
            return 0;
        }));
        ASSERT_EQ(writeWholeFile(dir / "crm.txt", "new", sync), 0);
        EXPECT_EQ(readFile(dir / "crm.txt"), "new");
        std::vector<FileStep> expected = {FileStep::Lock, FileStep::Truncate};
        if (sync) {
            expected.push_back(FileStep::FlushData);
        }
        EXPECT_EQ(steps, expected);
    }
}

// Another writer may rename a new file over the name between this writer's open and its lock.
// The check is then made on the file the name holds now, under that file's lock (no one else
// can lock it while the check asks), and the replacement keeps that file's mode.
TEST(WholeFileWriterTest, AFileRenamedOverTheNameBeforeTheLockIsCheckedUnderItsOwnLock) {
    TempDir dir;
    const fs::path file = dir / "crm.txt";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0644);
    const FileFingerprint read = readWholeFile(file).fingerprint;
    bool renamed = false;
    ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
        if (step == FileStep::Lock && !renamed) {
            renamed = true;  // the other writer's replacement lands now
            writeFile(dir / "other.tmp", "the other writer's");
            ::chmod((dir / "other.tmp").c_str(), 0640);
            fs::rename(dir / "other.tmp", file);
        }
        return 0;
    });
    std::optional<std::string> seen;
    bool lockedByTheCheck = false;
    const ReplaceCheck check{read, [&](const std::optional<std::string>& present) {
                                 seen = present;
                                 HeldLock other(file);
                                 lockedByTheCheck = !other.locked();
                                 return true;
                             }};
    WholeFileWriter writer(file, false, WriteRules{.check = &check});
    writer.append("mine");
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(seen, std::optional<std::string>("the other writer's"));
    EXPECT_TRUE(lockedByTheCheck) << "the file the name holds was checked without its lock";
    EXPECT_EQ(readFile(file), "mine");
    EXPECT_EQ(modeOf(file), 0640u) << "the mode of the file that was replaced";
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// A file that must never replace another (a backup copy, a kept text): one that appears under
// its name while it is written is kept and the write fails with 58, also on a file system
// without the no-replace rename (EINVAL or ENOSYS: a hard link then takes the name, which fails
// the same way). A name still free is taken either way, and no temporary file stays.
TEST(WriteNewFile, AFileThatAppearsWhileItIsWrittenIsNeverReplaced) {
    struct Case {
        const char* name;
        int renameErrno;  // what the no-replace rename fails with (0: it works)
        bool appears;     // another program creates the file meanwhile
        int error;
    };
    const Case cases[] = {
        {"no-replace rename, the name taken meanwhile", 0, true, 58},
        {"no-replace rename, the name still free", 0, false, 0},
        {"no such rename (EINVAL), the name taken meanwhile", EINVAL, true, 58},
        {"no such rename (EINVAL), the name still free", EINVAL, false, 0},
        {"no such rename (ENOSYS), the name taken meanwhile", ENOSYS, true, 58},
        {"no such rename (ENOSYS), the name still free", ENOSYS, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path copy = dir / "crm_1_03-07-2024_14.05.09.txt";
        ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
            if (step != FileStep::Rename) {
                return 0;
            }
            if (c.appears) {
                writeFile(copy, "another window's copy");
            }
            return c.renameErrno;
        });
        EXPECT_EQ(writeNewFile(copy, "this window's copy"), c.error);
        EXPECT_EQ(readFile(copy), c.appears ? "another window's copy" : "this window's copy");
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{copy.filename().string()});
    }
}

TEST(WriteWholeFile, NewFileGetsTheModeAskedFor) {
    TempDir dir;
    // Both files are written with the same rules, so the difference in mode comes from whether the
    // file was there before.
    const auto writeWithMode = [](const fs::path& file) {
        WholeFileWriter writer(file, false, WriteRules{.newFileMode = 0600});
        writer.append("n");
        return writer.finish();
    };
    ASSERT_EQ(writeWithMode(dir / "new.txt"), 0);
    EXPECT_EQ(modeOf(dir / "new.txt"), 0600u);
    writeFile(dir / "old.txt", "o");
    ::chmod((dir / "old.txt").c_str(), 0644);
    ASSERT_EQ(writeWithMode(dir / "old.txt"), 0);
    EXPECT_EQ(modeOf(dir / "old.txt"), 0644u) << "an existing file keeps its own mode";
}

// A folder the user may not write, holding a file the user may: the file is rewritten in place
// (content, length, mode and owner as they should be), and nothing else appears there.
TEST(WriteWholeFile, ReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The mode 0755 on the outer folder lets the unprivileged user reach this one. The later 0555
    // here forbids new entries, so no temporary file can be made beside the target.
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    writeFile(shared / "crm.txt", mixedBytes(5000));
    writeFile(shared / "ro.txt", "read-only");
    ::chmod((shared / "crm.txt").c_str(), 0666);
    ::chmod((shared / "ro.txt").c_str(), 0444);
    ::chmod(shared.c_str(), 0555);
    struct Case {
        std::string name;
        std::string bytes;
        int error;
        std::string after;
    };
    // The first three cases change one file in turn, from 5000 bytes to 7, then to over 3 MiB,
    // then to none, so writing in place has to cut the file as well as extend it.
    const Case cases[] = {
        {"crm.txt", "shorter", 0, "shorter"},
        {"crm.txt", mixedBytes(3 * 1024 * 1024 + 5), 0, mixedBytes(3 * 1024 * 1024 + 5)},
        {"crm.txt", "", 0, ""},
        {"ro.txt", "new", 70, "read-only"},
        {"missing.txt", "new", 70, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.bytes.size()));
        // Root is not held back by folder permissions, so the write runs as an ordinary user to
        // meet the refusal.
        const int error =
            test::runUnprivileged([&] { return writeWholeFile(shared / c.name, c.bytes); });
        EXPECT_EQ(error, c.error);
        // missing.txt must not come into being, and it is expected to read as "".
        EXPECT_TRUE(readFile(shared / c.name) == c.after);
    }
    EXPECT_EQ(modeOf(shared / "crm.txt"), 0666u);
    // Both the mode and the listing are checked after the last case, so they cover the failed
    // writes too.
    EXPECT_EQ(listFolder(shared), (std::vector<std::string>{"crm.txt", "ro.txt"}));
}

// A write in place that finds no room fails before it overwrites anything.
TEST(WriteWholeFile, InPlaceWriteWithoutRoomLeavesTheOldFile) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    // The old content fits well under the 64 KiB limit and the new 1 MiB does not, so the lack of
    // room has to be found before the first old byte is overwritten.
    const std::string old = mixedBytes(10000);
    writeFile(shared / "crm.txt", old);
    ::chmod((shared / "crm.txt").c_str(), 0666);
    ::chmod(shared.c_str(), 0555);
    const int error = test::runUnprivileged([&] {
        FileSizeLimit limit(64 * 1024);
        // 100 stands for a limit that could not be set, so a failed setup cannot pass for the
        // expected 61.
        return limit.ok() ? writeWholeFile(shared / "crm.txt", mixedBytes(1024 * 1024)) : 100;
    });
    EXPECT_EQ(error, 61);
    EXPECT_TRUE(readFile(shared / "crm.txt") == old);
}

// A link that another user planted (in a folder open to all) is not followed: error 70, and
// neither the link nor its target changes. Links of this user or of root are followed.
TEST(WholeFileLinks, ALinkOwnedByAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a link owned by another user";
    }
    TempDir dir;
    writeFile(dir / "victim.txt", "the other user's file");
    fs::create_symlink(dir / "victim.txt", dir / "crm.txt");
    // lchown changes the owner of the link itself; chown would follow it and hand over the
    // victim's file.
    ASSERT_EQ(::lchown((dir / "crm.txt").c_str(), test::kNobody, test::kNobody), 0);
    EXPECT_EQ(writeWholeFile(dir / "crm.txt", "overwritten"), 70);
    // Reading refuses the link as well, so its target's content is not given out either.
    EXPECT_EQ(readWholeFile(dir / "crm.txt").error, 70);
    EXPECT_EQ(readFile(dir / "victim.txt"), "the other user's file");
    EXPECT_TRUE(fs::is_symlink(dir / "crm.txt"));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"crm.txt", "victim.txt"}));

    // The same link run by its owner is followed.
    ::chmod(dir.path().c_str(), 0777);
    ::chown((dir / "victim.txt").c_str(), test::kNobody, test::kNobody);
    // The link's owner and the running user are now the same. The folder and the target were
    // opened to that user first, so the link's ownership alone decides.
    EXPECT_EQ(test::runUnprivileged([&] { return writeWholeFile(dir / "crm.txt", "mine"); }), 0);
    EXPECT_EQ(readFile(dir / "victim.txt"), "mine");
}

// A start-up removes what killed writes left: this program's temporary files that nobody
// holds locked. A write under way, the user's own look-alike files and links stay.
TEST(StaleTemporaryFiles, OnlyUnlockedLeftoversOfThisProgramGo) {
    TempDir dir;
    // The names that may go consist of a dot, the target's name, ".tarnwick-" and exactly six
    // letters or digits.
    const char* leftovers[] = {".crm.txt.tarnwick-a1B2c3", ".searchterms.txt.tarnwick-ZZZZZZ",
                               ".tarnwick.ini.tarnwick-000000"};
    // These miss the pattern by one detail each: another marker, three characters instead of six,
    // no leading dot, seven characters, a hyphen among the six, and an ordinary file name.
    const char* kept[] = {".crm.txt.backup",          ".crm.txt.tarnwick-abc",
                          "crm.txt.tarnwick-abcdef",  ".crm.txt.tarnwick-abcdefg",
                          ".crm.txt.tarnwick-ab-cde", "crm.txt"};
    for (const char* name : leftovers) {
        writeFile(dir / name, "left by a kill");
    }
    for (const char* name : kept) {
        writeFile(dir / name, "the user's");
    }
    // The folder and the link below it have names that fit the pattern, so they stay because of
    // what they are: a plain file is what gets removed.
    fs::create_directory(dir / ".dir.tarnwick-dddddd");
    writeFile(dir / "target", "t");
    fs::create_symlink(dir / "target", dir / ".link.tarnwick-llllll");

    WholeFileWriter running(dir / "crm.txt", false);  // a write under way holds its file
    running.append("new");
    std::string runningTemp;  // the one entry the test did not make itself
    for (const std::string& name : listFolder(dir.path())) {
        const auto made = [&name](const char* n) { return name == n; };
        // The name of the running write's file is not known beforehand. It is found as the entry
        // that starts with ".crm.txt." and carries the marker but is in neither list; rfind from
        // position 0 tests for a prefix.
        if (std::none_of(std::begin(leftovers), std::end(leftovers), made) &&
            std::none_of(std::begin(kept), std::end(kept), made) &&
            name.find(".tarnwick-") != std::string::npos && name.rfind(".crm.txt.", 0) == 0) {
            runningTemp = name;
        }
    }
    ASSERT_FALSE(runningTemp.empty());

    removeStaleTemporaryFiles(dir.path());

    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back(".dir.tarnwick-dddddd");
    expected.push_back(".link.tarnwick-llllll");
    expected.push_back("target");
    expected.push_back(runningTemp);
    // listFolder is compared as a sorted list, so the expected names are put in order too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(dir.path()), expected);
    // The write can still finish, which shows that the clean-up left its temporary file usable and
    // not just listed.
    EXPECT_EQ(running.finish(), 0);
    EXPECT_EQ(readFile(dir / "crm.txt"), "new");
}

// Leftovers of another user in a shared folder (open to all, so either user may remove the
// other's files) are that user's to remove: a start-up removes only its own user's.
TEST(StaleTemporaryFiles, AnotherUsersLeftoversStay) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another user";
    }
    const fs::path rootsName = ".crm.txt.tarnwick-r00tr0";
    const fs::path nobodysName = ".crm.txt.tarnwick-n0b0dy";
    struct Case {
        const char* name;
        bool asNobody;  // the start-up runs as nobody (else as root)
        fs::path kept;  // the other user's leftover
    };
    const Case cases[] = {
        {"root's start-up", false, nobodysName},
        {"nobody's start-up", true, rootsName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        writeFile(dir / rootsName.string(), "root's leftover");
        writeFile(dir / nobodysName.string(), "nobody's leftover");
        ::chmod((dir / rootsName.string()).c_str(), 0644);
        ::chmod((dir / nobodysName.string()).c_str(), 0644);
        ASSERT_EQ(::chown((dir / nobodysName.string()).c_str(), test::kNobody, test::kNobody), 0);
        if (c.asNobody) {
            EXPECT_EQ(test::runUnprivileged([&] {
                          removeStaleTemporaryFiles(dir.path());
                          return 0;
                      }),
                      0);
        } else {
            removeStaleTemporaryFiles(dir.path());
        }
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{c.kept.string()});
    }
}

// A write past the file-size limit: without the program's signal setting the process dies of
// SIGXFSZ; with it the write reports "Disk full" and the old file stays.
TEST(FileSizeSignal, IgnoredItTurnsAKillIntoDiskFull) {
    TempDir dir;
    writeFile(dir / "crm.txt", "old");
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "default");
        // The child takes the signal setting, the limit and, in the first round, the death by
        // signal, so the test program keeps running unchanged.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child inherits ignored signals from its parent, so the default is set explicitly;
            // otherwise the first round might not be killed.
            std::signal(SIGXFSZ, SIG_DFL);
            if (ignore) {
                ignoreFileSizeSignal();
            }
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Lowering the soft limit is enough: the 64 KiB write passes 4096 bytes, and the hard
            // limit stays as it was.
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // _Exit runs no destructors, so the child does not clear the temporary folder that the
            // parent still checks. The error number travels as the exit status, where 61 fits.
            std::_Exit(writeWholeFile(dir / "crm.txt", mixedBytes(64 * 1024), false));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (ignore) {
            // The exit status has a meaning only for a child that ended by itself, so this is
            // asserted before it is read.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 61);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        // A killed child cannot tidy up, so the check is on the target's content and not on the
        // folder's listing.
        EXPECT_EQ(readFile(dir / "crm.txt"), "old");
    }
}

}  // namespace
}  // namespace tw
