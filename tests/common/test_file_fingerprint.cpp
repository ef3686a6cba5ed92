// What a file held (its fingerprint), the check a replacement makes under the file's lock, and
// writes that never replace a file already there.

#include "common/file_fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The comparisons here need one fixed text: mixedBytes has to give bytes that do not change
    // while the pieces are cut from it.
    const std::string text = mixedBytes(1000);
    const std::uint64_t whole = contentHash(text);
    // The sizes fall just below, on and above 32 bytes and its double, so pieces end inside, at
    // and past such a boundary. 999 leaves a second piece of a single byte.
    for (const size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
        SCOPED_TRACE(piece);
        ContentHasher hasher;
        for (size_t at = 0; at < text.size(); at += piece) {
            // substr cuts the last piece short at the end of the text: with pieces of 7 the hasher
            // gets 142 full ones and then 6 bytes.
            hasher.add(std::string_view(text).substr(at, piece));
        }
        EXPECT_EQ(hasher.value(), whole);
        EXPECT_EQ(hasher.size(), text.size());
    }
}

constexpr size_t kPiece = kHashPieceBytes;

// Bytes with no period (a linear congruential sequence), so no two pieces of a text are alike.
std::string scatteredBytes(size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t x = 0x2545F4914F6CDD1DULL;
    for (char& c : bytes) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>(x >> 56);
    }
    return bytes;
}

// Sizes around the hash's fixed pieces: none, one short piece, one whole, a byte more, and
// enough pieces that a whole text is hashed on several threads.
const size_t kSizesAroundPieces[] = {0,          1,          kPiece - 1,     kPiece,
                                     kPiece + 1, 2 * kPiece, 3 * kPiece + 5, 9 * kPiece + 3};

// The hash of `text` from its fixed pieces hashed one by one, the way a parallel read makes it.
std::uint64_t hashFromPieces(std::string_view text) {
    std::vector<std::uint64_t> hashes;
    for (size_t at = 0; at < text.size(); at += kPiece) {
        hashes.push_back(pieceHash(text.substr(at, kPiece)));
    }
    return combinePieceHashes(hashes.data(), hashes.size(), text.size());
}

TEST(ContentHasherTest, StreamedParallelAndPieceByPieceHashesAgreeAroundThePieceSize) {
    const std::string all = scatteredBytes(kSizesAroundPieces[std::size(kSizesAroundPieces) - 1]);
    for (const size_t size : kSizesAroundPieces) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const std::string_view text = std::string_view(all).substr(0, size);
        const std::uint64_t whole = contentHash(text);
        EXPECT_EQ(hashFromPieces(text), whole);
        for (const size_t step : {size_t{4093}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece}) {
            SCOPED_TRACE(testing::Message() << "streamed in parts of " << step);
            ContentHasher hasher;
            for (size_t at = 0; at < text.size(); at += step) {
                hasher.add(text.substr(at, step));
            }
            hasher.add({});
            EXPECT_EQ(hasher.value(), whole);
            EXPECT_EQ(hasher.size(), size);
        }
    }
}

TEST(ContentHasherTest, AnyChangedByteChangesTheHash) {
    // At size 0 the inner loop does not run, so the empty text is tested by the appended byte
    // alone.
    for (const size_t size : {0u, 1u, 5u, 31u, 32u, 40u, 300u}) {
        SCOPED_TRACE(size);
        const std::string text = mixedBytes(size);
        const std::uint64_t hash = contentHash(text);
        EXPECT_NE(contentHash(text + "x"), hash) << "an appended byte";
        for (size_t i = 0; i < size; ++i) {
            // A fresh copy each time keeps the texts one byte apart. Flipping the lowest bit makes
            // that byte differ whatever its value, with the length unchanged.
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ 1);
            EXPECT_NE(contentHash(changed), hash) << "byte " << i;
        }
    }
}

TEST(ContentHasherTest, AChangeAnywhereInALargeTextChangesTheHash) {
    const std::string text = scatteredBytes(6 * kPiece + 100);
    const std::uint64_t hash = contentHash(text);
    for (const size_t at : {size_t{0}, kPiece - 1, kPiece, 3 * kPiece + 7, text.size() - 1}) {
        SCOPED_TRACE(at);
        std::string changed = text;
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        EXPECT_NE(contentHash(changed), hash);
    }
    // Two whole pieces swapped: the same pieces, in another order.
    std::string swapped = text;
    std::swap_ranges(swapped.begin(), swapped.begin() + kPiece, swapped.begin() + kPiece);
    ASSERT_TRUE(swapped != text);
    EXPECT_NE(contentHash(swapped), hash);
    // A byte more or less where a piece ends.
    EXPECT_NE(contentHash(std::string_view(text).substr(0, 2 * kPiece)),
              contentHash(std::string_view(text).substr(0, 2 * kPiece + 1)));
    EXPECT_NE(contentHash(std::string_view(text).substr(0, 2 * kPiece)),
              contentHash(std::string_view(text).substr(0, 2 * kPiece - 1)));
}

TEST(FileFingerprintTest, ReadCheckedAndWrittenFingerprintsAgreeAroundThePieceSize) {
    const std::string all = scatteredBytes(kSizesAroundPieces[std::size(kSizesAroundPieces) - 1]);
    for (const size_t size : kSizesAroundPieces) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const std::string_view bytes = std::string_view(all).substr(0, size);
        TempDir dir;
        const fs::path file = dir / "f.txt";
        writeFile(file, bytes);
        const FileFingerprint read = readWholeFile(file).fingerprint;
        EXPECT_EQ(read.size, size);
        EXPECT_EQ(read.hash, contentHash(bytes));
        EXPECT_EQ(readWholeFileInChunks(file, [](std::string_view) {}).fingerprint.hash, read.hash);
        // The check reads the file back under its lock: unchanged, so it does not ask.
        bool asked = false;
        const ReplaceCheck check{read, [&](const std::optional<std::string>&) {
                                     asked = true;
                                     return true;
                                 }};
        WholeFileWriter writer(file, false, WriteRules{.check = &check});
        writer.append(bytes);
        ASSERT_EQ(writer.finish(), 0);
        EXPECT_FALSE(asked);
        EXPECT_EQ(writer.written().size, size);
        EXPECT_EQ(writer.written().hash, read.hash);
    }
}

TEST(FileFingerprintTest, ReadAndWrittenFingerprintsAgreeOnTheSameBytes) {
    const std::string bytes = mixedBytes(7 * 1024 * 1024 + 17);  // more than one read buffer
    // Where the written pieces end: small pieces gathered, pieces of a megabyte and more that go
    // straight out, and both after each other.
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
            // Every case but the first removes the file and writes it anew, so even equal bytes
            // sit in a new file. A removed one stays away because outside is empty.
            if (std::string(c.name) != "unchanged") {
                fs::remove(file);
                if (c.outside) {
                    writeFile(file, *c.outside);
                }
            }
            // Each call leaves one entry, so the vector shows both how often the decision was
            // asked for and what it was shown.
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
            // With "New" on disk and goOn false, the decision is asked and the write declined.
            // With "unchanged" and goOn false it is not asked, so the file is replaced all the
            // same.
            const bool replaced = !c.asked || goOn;
            EXPECT_EQ(result, replaced ? 0 : kWriteDeclined);
            if (replaced) {
                EXPECT_EQ(readFile(file), "Mine");
                EXPECT_TRUE(sameContent(writer.written(), readWholeFile(file).fingerprint));
            } else {
                // A missing file is expected to read as "", just like an empty one, so existence
                // is checked separately.
                EXPECT_EQ(fs::exists(file), c.outside.has_value());
                EXPECT_EQ(readFile(file), c.outside.value_or(""));
            }
            // A removed file whose write was declined leaves the folder empty; in the other cases
            // the file is its one entry.
            EXPECT_EQ(listFolder(dir.path()).size(), fs::exists(file) ? 1u : 0u)
                << "no temporary file is left";
        }
    }
}

// A file of many pieces, which the check reads back on several threads, changed in its own
// place (the same file, as an editor that writes in place leaves it): every change is seen.
TEST(ReplaceCheckTest, SeesAChangeAnywhereInALargeFile) {
    const std::string old = scatteredBytes(9 * kPiece + 3);
    struct Case {
        const char* name;
        std::string outside;
    };
    std::string early = old;
    early[10] = static_cast<char>(early[10] ^ 1);
    std::string late = old;
    late[7 * kPiece + 1] = static_cast<char>(late[7 * kPiece + 1] ^ 1);
    const Case cases[] = {
        {"a byte changed in the first piece", early},
        {"a byte changed in a late piece", late},
        {"cut short by a byte", old.substr(0, old.size() - 1)},
        {"cut back to whole pieces", old.substr(0, 4 * kPiece)},
        {"grown by two pieces", old + scatteredBytes(2 * kPiece)},
        {"emptied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "crm.txt";
        writeFile(file, old);
        const FileFingerprint seen = readWholeFile(file).fingerprint;
        {
            // Rewritten in place: the same inode, a new length.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.outside;
        }
        std::vector<std::optional<std::string>> asked;
        const ReplaceCheck check{seen, [&](const std::optional<std::string>& present) {
                                     asked.push_back(present);
                                     return false;
                                 }};
        WholeFileWriter writer(file, false, WriteRules{.check = &check});
        writer.append("Mine");
        EXPECT_EQ(writer.finish(), kWriteDeclined);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0] == c.outside) << "the outside version as it is now";
        EXPECT_TRUE(readFile(file) == c.outside);
    }
}

TEST(WriteNewFileTest, NeverReplacesAFileAlreadyThere) {
    TempDir dir;
    EXPECT_EQ(writeNewFile(dir / "copy.txt", "first", false), 0);
    EXPECT_EQ(readFile(dir / "copy.txt"), "first");
    EXPECT_EQ(writeNewFile(dir / "copy.txt", "second", false), err::kFileAlreadyExists);
    EXPECT_EQ(readFile(dir / "copy.txt"), "first");
    // The refused second write must not leave its own bytes behind under another name.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"copy.txt"});
    EXPECT_EQ(writeNewFile(dir / "missing" / "copy.txt", "x", false), err::kPathNotFound);
}

}  // namespace
}  // namespace tw::test
