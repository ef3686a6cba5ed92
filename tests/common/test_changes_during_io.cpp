// Files changed by someone else while the program reads or replaces them, and replacements of
// large files that fail at each step: what was read is what the fingerprint names, a change is
// always seen by the next checked write, and a failed step is reported with the old file whole.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/file_fingerprint.h"
#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/runtime_error.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::listFolder;
using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr size_t kMiB = size_t{1} << 20;

// Bytes with no period, so no two pieces of a text are alike.
std::string scattered(size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t x = seed;
    for (char& c : bytes) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>(x >> 56);
    }
    return bytes;
}

// Whether a checked write that expects `seen` asks about the file as it is now (and declines).
bool checkAsks(const fs::path& file, const FileFingerprint& seen) {
    bool asked = false;
    const ReplaceCheck check{seen, [&](const std::optional<std::string>&) {
                                 asked = true;
                                 return false;
                             }};
    WholeFileWriter writer(file, false, WriteRules{.check = &check});
    writer.append("Mine");
    const int e = writer.finish();
    EXPECT_EQ(e, asked ? kWriteDeclined : 0);
    return asked;
}

// The file changed by another program after the first chunk was handed over, while the rest
// is still being read ahead: the fingerprint names exactly the bytes handed over, and a
// checked write made afterwards asks exactly when the file no longer holds them.
TEST(ChangedWhileRead, TheFingerprintNamesTheBytesHandedOver) {
    const std::string old = scattered(11 * kMiB + 5, 1);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"cut short in place",
         [](const fs::path& f) { ASSERT_EQ(::truncate(f.c_str(), 3 * kMiB + 1), 0); }},
        {"grown in place",
         [](const fs::path& f) {
             std::ofstream(f, std::ios::binary | std::ios::app) << scattered(2 * kMiB, 2);
         }},
        {"a late byte changed in place, the same size",
         [&](const fs::path& f) {
             const int fd = ::open(f.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             const char x = static_cast<char>(old[10 * kMiB] ^ 1);
             ASSERT_EQ(::pwrite(fd, &x, 1, static_cast<off_t>(10 * kMiB)), 1);
             ::close(fd);
         }},
        {"replaced by a rename",
         [](const fs::path& f) {
             const fs::path other = f.parent_path() / "other";
             writeFile(other, scattered(11 * kMiB + 5, 3));
             fs::rename(other, f);
         }},
        {"left alone", [](const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "crm.txt";
        writeFile(file, old);
        std::string handed;
        bool changed = false;
        const ReadResult read = readWholeFileInChunks(file, [&](std::string_view chunk) {
            handed += chunk;
            if (!changed) {
                changed = true;
                c.change(file);
            }
        });
        ASSERT_EQ(read.error, 0);
        EXPECT_EQ(read.fingerprint.size, handed.size());
        EXPECT_EQ(read.fingerprint.hash, contentHash(handed));
        EXPECT_TRUE(old.starts_with(handed.substr(0, kMiB)));
        const bool holdsThem = readFile(file) == handed;
        EXPECT_EQ(checkAsks(file, read.fingerprint), !holdsThem);
    }
}

// A replacement of a large file by a large content, checked and flushed (the disk started on
// from a thread of its own, the written file hashed while it is flushed, the old file closed on
// a thread of its own), failing at each step: the failure is reported, and before the rename
// the old file stays whole with no temporary file left; the rename done, the file is the new.
TEST(LargeReplacementFaults, EachFailedStepIsReported) {
    const std::string old = scattered(9 * kMiB + 3, 4);
    const std::string mine = scattered(13 * kMiB + 7, 5);
    struct Case {
        FileStep step;
        int error;      // the error number finish() gives
        bool replaced;  // the file holds the new content afterwards
    };
    const Case cases[] = {
        {FileStep::Write, err::kDiskFull, false},
        {FileStep::FlushData, err::kDeviceIoError, false},
        {FileStep::Truncate, err::kDeviceIoError, false},
        {FileStep::Rename, err::kDeviceIoError, false},
        {FileStep::Close, err::kDeviceIoError, true},
        {FileStep::FlushFolder, 0, true},  // best effort: the file is replaced by then
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        const fs::path file = dir / "crm.txt";
        writeFile(file, old);
        const FileFingerprint seen = readWholeFile(file).fingerprint;
        int calls = 0;
        const ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
            if (step != c.step) {
                return 0;
            }
            ++calls;
            return c.step == FileStep::Write ? (calls == 3 ? ENOSPC : 0) : EIO;
        });
        const ReplaceCheck check{seen, [](const std::optional<std::string>&) { return false; }};
        WholeFileWriter writer(file, true, WriteRules{.check = &check});
        writer.expectBytes(mine.size() + 4 * kMiB);  // more room claimed than is used
        for (size_t at = 0; at < mine.size(); at += 700 * 1024) {
            writer.append(std::string_view(mine).substr(at, 700 * 1024));
        }
        EXPECT_EQ(writer.finish(), c.error);
        EXPECT_GE(calls, 1) << "the step was made";
        EXPECT_TRUE(readFile(file) == (c.replaced ? mine : old));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
        if (c.error == 0) {
            EXPECT_TRUE(sameContent(writer.written(), readWholeFile(file).fingerprint));
        }
    }
}

// The old file stays locked until the new one is renamed over it: a second program trying to
// lock it meanwhile finds it held, also for a large file whose replacement closes it on a
// thread of its own afterwards.
TEST(LargeReplacementFaults, TheOldFileIsLockedUntilTheRename) {
    for (const size_t size : {size_t{100}, 9 * kMiB}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const fs::path file = dir / "crm.txt";
        writeFile(file, scattered(size, 6));
        const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // the old file
        ASSERT_GE(other, 0);
        std::vector<bool> heldAt;
        {
            const ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
                if (step == FileStep::FlushData || step == FileStep::Rename) {
                    heldAt.push_back(::flock(other, LOCK_EX | LOCK_NB) != 0 &&
                                     errno == EWOULDBLOCK);
                }
                return 0;
            });
            EXPECT_EQ(writeWholeFile(file, scattered(5 * kMiB, 7), true), 0);
        }
        EXPECT_EQ(heldAt, (std::vector<bool>{true, true}));
        ::close(other);
    }
}

// Checked writes of random sizes handed over in random pieces, flushed or not: what the writer
// says it wrote (hashed partly while it wrote, partly at the end) is what a read of the file
// finds, and a later checked write against it does not ask.
TEST(LargeReplacementFaults, TheWrittenFingerprintIsWhatAReadFinds) {
    std::mt19937_64 random(20270103);
    for (int round = 0; round < 14; ++round) {
        const size_t size = round == 0 ? 0 : random() % (19 * kMiB);
        const bool sync = round % 2 == 1;
        SCOPED_TRACE(testing::Message() << "size " << size << (sync ? ", flushed" : ""));
        const std::string bytes = scattered(size, 10 + static_cast<std::uint64_t>(round));
        TempDir dir;
        const fs::path file = dir / "crm.txt";
        writeFile(file, scattered(random() % (10 * kMiB), 99));
        const FileFingerprint seen = readWholeFile(file).fingerprint;
        const ReplaceCheck check{seen, [](const std::optional<std::string>&) { return false; }};
        WholeFileWriter writer(file, sync, WriteRules{.check = &check});
        if (round % 3 == 0) {
            writer.expectBytes(size + random() % (3 * kMiB));
        }
        for (size_t at = 0; at < size;) {
            // Small pieces gathered, pieces that go straight out, and pieces across the hash's.
            const size_t kinds[] = {1 + random() % 300, 1 + random() % (300 * 1024),
                                    1 + random() % (3 * kMiB)};
            const size_t n = std::min(size - at, kinds[random() % 3]);
            writer.append(std::string_view(bytes).substr(at, n));
            at += n;
        }
        ASSERT_EQ(writer.finish(), 0);
        ASSERT_TRUE(readFile(file) == bytes);
        const FileFingerprint read = readWholeFile(file).fingerprint;
        EXPECT_EQ(writer.written().size, size);
        EXPECT_EQ(writer.written().hash, contentHash(bytes));
        EXPECT_TRUE(sameContent(writer.written(), read));
        EXPECT_FALSE(checkAsks(file, writer.written()));
    }
}

}  // namespace
}  // namespace tw
