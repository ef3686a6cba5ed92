// What a file held (its fingerprint), the check a replacement makes under the file's lock, and
// writes that never replace a file already there.

#include "common/file_fingerprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/runtime_error.h"
#include "support/new_file.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

TEST(ContentHasherTest, PiecesOfAnySizeGiveTheHashOfTheWhole) {
    const std::string text = mixedBytes(1000);
    const std::uint64_t whole = contentHash(text);
    for (const size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
        SCOPED_TRACE(piece);
        ContentHasher hasher;
        for (size_t at = 0; at < text.size(); at += piece) {
            hasher.add(std::string_view(text).substr(at, piece));
        }
        EXPECT_EQ(hasher.value(), whole);
        EXPECT_EQ(hasher.size(), text.size());
    }
}

TEST(ContentHasherTest, AnyChangedByteChangesTheHash) {
    for (const size_t size : {0u, 1u, 5u, 31u, 32u, 40u, 300u}) {
        SCOPED_TRACE(size);
        const std::string text = mixedBytes(size);
        const std::uint64_t hash = contentHash(text);
        EXPECT_NE(contentHash(text + "x"), hash) << "an appended byte";
        for (size_t i = 0; i < size; ++i) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ 1);
            EXPECT_NE(contentHash(changed), hash) << "byte " << i;
        }
    }
}

TEST(FileFingerprintTest, ReadAndWrittenFingerprintsAgreeOnTheSameBytes) {
    const std::string bytes = mixedBytes(7 * 1024 * 1024 + 17);  // more than one read buffer
    // Where the written pieces end: small pieces gathered, pieces of a megabyte and more that go
    // straight out (hashed while they are written), and both after each other.
    constexpr size_t kMiB = 1024 * 1024;
    const std::vector<std::vector<size_t>> cutsList = {
        {100},
        {kMiB - 1, 2 * kMiB - 1, 2 * kMiB, 4 * kMiB + 5, 4 * kMiB + 6},
        {kMiB, 2 * kMiB, 5 * kMiB, 5 * kMiB + 3, 6 * kMiB + 3},
    };
    for (const std::vector<size_t>& cuts : cutsList) {
        SCOPED_TRACE(testing::Message() << cuts.size() << " cuts");
        TempDir dir;
        const ReplaceCheck anything{{}, [](const std::optional<std::string>&) { return true; }};
        WholeFileWriter writer(dir / "f.txt", false, WriteRules{.check = &anything});
        size_t from = 0;
        for (const size_t cut : cuts) {
            writer.append(std::string_view(bytes).substr(from, cut - from));
            from = cut;
        }
        writer.append(std::string_view(bytes).substr(from));
        ASSERT_EQ(writer.finish(), 0);
        const FileFingerprint written = writer.written();
        EXPECT_EQ(written.hash, contentHash(bytes));

        const ReadResult whole = readWholeFile(dir / "f.txt");
        const ReadResult chunks = readWholeFileInChunks(dir / "f.txt", [](std::string_view) {});
        for (const FileFingerprint& read : {whole.fingerprint, chunks.fingerprint}) {
            EXPECT_TRUE(read.exists);
            EXPECT_EQ(read.size, bytes.size());
            EXPECT_EQ(read.hash, written.hash);
            EXPECT_EQ(read.mtimeSec, written.mtimeSec);
            EXPECT_EQ(read.mtimeNsec, written.mtimeNsec);
            EXPECT_TRUE(sameContent(read, written));
        }
        EXPECT_FALSE(sameContent(written, FileFingerprint{}));
    }
    EXPECT_TRUE(sameContent(FileFingerprint{}, FileFingerprint{}));
}

// The file as the program last saw it ("Old"), then changed or not by someone else before the
// checked write: the decision is asked for exactly when the bytes differ or the file is gone,
// and it alone says whether the file is replaced.
TEST(ReplaceCheckTest, AsksOnlyWhenTheBytesChangedAndFollowsTheDecision) {
    struct Case {
        const char* name;
        std::optional<std::string> outside;  // nullopt: removed
        bool asked;
    };
    const Case cases[] = {
        {"unchanged", "Old", false},
        {"rewritten with the same bytes (a new time only)", "Old", false},
        {"appended to", "Old and more", true},
        {"rewritten, same size", "New", true},
        {"removed", std::nullopt, true},
    };
    for (const Case& c : cases) {
        for (const bool goOn : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (goOn ? ", go on" : ", keep"));
            TempDir dir;
            const fs::path file = dir / "crm.txt";
            writeFile(file, "Old");
            const FileFingerprint seen = readWholeFile(file).fingerprint;
            if (std::string(c.name) != "unchanged") {
                fs::remove(file);
                if (c.outside) {
                    writeFile(file, *c.outside);
                }
            }
            std::vector<std::optional<std::string>> asked;
            const ReplaceCheck check{seen, [&](const std::optional<std::string>& present) {
                                         asked.push_back(present);
                                         return goOn;
                                     }};
            WholeFileWriter writer(file, false, WriteRules{.check = &check});
            writer.append("Mine");
            const int result = writer.finish();

            ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                EXPECT_EQ(asked[0], c.outside);
            }
            const bool replaced = !c.asked || goOn;
            EXPECT_EQ(result, replaced ? 0 : kWriteDeclined);
            if (replaced) {
                EXPECT_EQ(readFile(file), "Mine");
                EXPECT_TRUE(sameContent(writer.written(), readWholeFile(file).fingerprint));
            } else {
                EXPECT_EQ(fs::exists(file), c.outside.has_value());
                EXPECT_EQ(readFile(file), c.outside.value_or(""));
            }
            EXPECT_EQ(listFolder(dir.path()).size(), fs::exists(file) ? 1u : 0u)
                << "no temporary file is left";
        }
    }
}

TEST(WriteNewFileTest, NeverReplacesAFileAlreadyThere) {
    TempDir dir;
    EXPECT_EQ(writeNewFile(dir / "copy.txt", "first", false), 0);
    EXPECT_EQ(readFile(dir / "copy.txt"), "first");
    EXPECT_EQ(writeNewFile(dir / "copy.txt", "second", false), err::kFileAlreadyExists);
    EXPECT_EQ(readFile(dir / "copy.txt"), "first");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"copy.txt"});
    EXPECT_EQ(writeNewFile(dir / "missing" / "copy.txt", "x", false), err::kPathNotFound);
}

}  // namespace
}  // namespace tw::test
