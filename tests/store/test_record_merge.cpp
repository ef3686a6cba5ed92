// The three-way merge of crm.txt versions: (base, ours, theirs) -> merged file, rule by rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "store/contact_file.h"
#include "store/contact_version.h"
#include "store/record_merge.h"
#include "support/record_text.h"

namespace tw {
namespace {

using test::joinRecords;
using test::Records;

// The file text of `records` with CR LF delimiters.
std::string crlf(std::initializer_list<const char*> records) {
    std::vector<std::string> r(records.begin(), records.end());
    return joinRecords(r, LineEnds::CrLf);
}
std::string lf(std::initializer_list<const char*> records) {
    std::vector<std::string> r(records.begin(), records.end());
    return joinRecords(r, LineEnds::Lf);
}

struct Merged {
    std::string bytes;
    MergeCounts counts;
};

// Merges three file versions as the window does: the base and theirs read with ours' line
// ends, the result written in ours' encoding and line ends.
Merged mergeFiles(const std::string& base, const std::string& ours, const std::string& theirs) {
    const ContactVersion o = readContactVersion(ours);
    const ContactVersion b = readContactVersion(base, o.lineEnds);
    const ContactVersion t = readContactVersion(theirs, o.lineEnds);
    const std::vector<std::string_view> ov = recordViews(o.records);
    const std::vector<std::string_view> bv = recordViews(b.records);
    const std::vector<std::string_view> tv = recordViews(t.records);
    const MergeResult m = mergeRecords(recordKeys(bv), ov, tv);
    const std::string joined = joinRecords(mergedTexts(m.records, ov, tv), o.lineEnds);
    return {encodeFileText(joined, o.encoding).value_or("<not encodable>"), m.counts};
}

struct MergeCase {
    const char* name;
    std::string base, ours, theirs, result;
    MergeCounts counts;  // taken, keptBoth, keptChanged, same
};

const std::vector<MergeCase>& mergeCases() {
    const std::string seed(kSeedText);
    static const std::vector<MergeCase> cases = {
        // One side alone changed something: that change is taken.
        {"nothing changed",
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         {0, 0, 0, 0}},
        {"theirs changed a record",
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "B\r\nnew phone", "C"}),
         crlf({"A", "B\r\nnew phone", "C"}),
         {1, 0, 0, 0}},
        {"ours changed a record",
         crlf({"A", "B", "C"}),
         crlf({"A", "B2", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "B2", "C"}),
         {0, 0, 0, 0}},
        {"theirs added at the end",
         crlf({"A", "B"}),
         crlf({"A", "B"}),
         crlf({"A", "B", "N"}),
         crlf({"A", "B", "N"}),
         {1, 0, 0, 0}},
        {"theirs added in the middle",
         crlf({"A", "B"}),
         crlf({"A", "B"}),
         crlf({"A", "N", "B"}),
         crlf({"A", "N", "B"}),
         {1, 0, 0, 0}},
        {"ours added, theirs changed another",
         crlf({"A", "B"}),
         crlf({"A", "B", "N"}),
         crlf({"A2", "B"}),
         crlf({"A2", "B", "N"}),
         {1, 0, 0, 0}},
        {"theirs deleted, ours unchanged",
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "C"}),
         {1, 0, 0, 0}},
        {"ours deleted, theirs unchanged: not brought back",
         crlf({"A", "B", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"A", "C"}),
         {0, 0, 0, 0}},
        {"each side changed another record",
         crlf({"A", "B", "C"}),
         crlf({"A1", "B", "C"}),
         crlf({"A", "B", "C3"}),
         crlf({"A1", "B", "C3"}),
         {1, 0, 0, 0}},
        {"each side changed a neighbouring record",
         crlf({"A", "B", "C"}),
         crlf({"A", "B1", "C"}),
         crlf({"A", "B", "C2"}),
         crlf({"A", "B1", "C2"}),
         {1, 0, 0, 0}},
        {"theirs moved a record to the top",
         crlf({"A", "B", "C"}),
         crlf({"A", "B", "C"}),
         crlf({"C", "A", "B"}),
         crlf({"C", "A", "B"}),
         {2, 0, 0, 0}},
        // The same change on both sides: taken once.
        {"the same change on both sides",
         crlf({"A", "B", "C"}),
         crlf({"A", "B2", "C"}),
         crlf({"A", "B2", "C"}),
         crlf({"A", "B2", "C"}),
         {0, 0, 0, 1}},
        {"the same record added on both sides",
         crlf({"A"}),
         crlf({"A", "N"}),
         crlf({"A", "N"}),
         crlf({"A", "N"}),
         {0, 0, 0, 1}},
        {"the same record deleted on both sides",
         crlf({"A", "B", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "C"}),
         {0, 0, 0, 1}},
        // Conflicting changes: both versions kept, next to each other, ours first.
        {"changed differently on both sides",
         crlf({"A", "B", "C"}),
         crlf({"A", "B\r\nours", "C"}),
         crlf({"A", "B\r\ntheirs", "C"}),
         crlf({"A", "B\r\nours", "B\r\ntheirs", "C"}),
         {0, 1, 0, 0}},
        {"two records changed differently on both sides",
         crlf({"A", "B", "C"}),
         crlf({"A1", "B1", "C"}),
         crlf({"A2", "B2", "C"}),
         crlf({"A1", "A2", "B1", "B2", "C"}),
         {0, 2, 0, 0}},
        {"changed by ours, deleted by theirs",
         crlf({"A", "B", "C"}),
         crlf({"A", "B1", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "B1", "C"}),
         {0, 0, 1, 0}},
        {"deleted by ours, changed by theirs",
         crlf({"A", "B", "C"}),
         crlf({"A", "C"}),
         crlf({"A", "B2", "C"}),
         crlf({"A", "B2", "C"}),
         {0, 0, 1, 0}},
        {"added at the same place on both sides",
         crlf({"A", "B"}),
         crlf({"A", "X", "B"}),
         crlf({"A", "Y", "B"}),
         crlf({"A", "X", "Y", "B"}),
         {1, 0, 0, 0}},
        {"added at the end on both sides, one record alike",
         crlf({"A"}),
         crlf({"A", "N", "X"}),
         crlf({"A", "N", "Y"}),
         crlf({"A", "N", "X", "Y"}),
         {1, 0, 0, 1}},
        {"a conflict beside changes taken",
         crlf({"A", "B", "C", "D"}),
         crlf({"A1", "B1", "C", "D"}),
         crlf({"A", "B2", "C", "D2", "E"}),
         crlf({"A1", "B1", "B2", "C", "D2", "E"}),
         {2, 1, 0, 0}},
        {"duplicate records: theirs changed the second",
         crlf({"New Entry", "New Entry", "Z"}),
         crlf({"New Entry", "New Entry", "Z"}),
         crlf({"New Entry", "Bo", "Z"}),
         crlf({"New Entry", "Bo", "Z"}),
         {1, 0, 0, 0}},
        // Empty files and single records.
        {"all empty", "", "", "", "", {0, 0, 0, 0}},
        {"empty base, each side wrote a record", "", "A", "B", crlf({"A", "B"}), {1, 0, 0, 0}},
        {"single record changed by theirs", "A", "A", "A2", "A2", {1, 0, 0, 0}},
        {"single record changed on both sides", "A", "A1", "A2", crlf({"A1", "A2"}), {0, 1, 0, 0}},
        {"single record, theirs added one",
         "A",
         "A",
         crlf({"A", "B"}),
         crlf({"A", "B"}),
         {1, 0, 0, 0}},
        // The seed text, as a first start writes it.
        {"seed text, each side changed another contact",
         seed,
         crlf({"Ada Quell\r\nDallas, Texas\r\ncalled 3 Jan", "Tobin Marsh\r\nPapua New Guinea"}),
         crlf({"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPort Moresby"}),
         crlf({"Ada Quell\r\nDallas, Texas\r\ncalled 3 Jan", "Tobin Marsh\r\nPort Moresby"}),
         {1, 0, 0, 0}},
        // Encodings: the result is in ours' encoding; a record is compared by its characters.
        {"Windows-1252 files",
         "Zo\xEB\r\n++++\r\nRen\xE9",
         "Zo\xEB\r\n++++\r\nRen\xE9\r\n\x80 5",
         "Zo\xEB K\r\n++++\r\nRen\xE9",
         "Zo\xEB K\r\n++++\r\nRen\xE9\r\n\x80 5",
         {1, 0, 0, 0}},
        {"UTF-8 files",
         "Zo\xC3\xAB\r\n++++\r\n\xC5\x81ucja",
         "Zo\xC3\xAB\r\n++++\r\n\xC5\x81ucja 2",
         "Zo\xC3\xAB \xE2\x9C\x93\r\n++++\r\n\xC5\x81ucja",
         "Zo\xC3\xAB \xE2\x9C\x93\r\n++++\r\n\xC5\x81ucja 2",
         {1, 0, 0, 0}},
        {"a UTF-8 copy of a Windows-1252 file",
         "Zo\xEB\r\n++++\r\nRen\xE9",
         "Zo\xEB\r\n++++\r\nRen\xE9",
         "Zo\xC3\xAB\r\n++++\r\nRen\xC3\xA9 2",
         "Zo\xEB\r\n++++\r\nRen\xE9 2",
         {1, 0, 0, 0}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB2",
         "\xEF\xBB\xBF"
         "A\r\n++++\r\nB2",
         {1, 0, 0, 0}},
        // Line ends: the result keeps ours'; a copy with the other line ends changes nothing.
        {"LF files",
         lf({"A\nx", "B", "C"}),
         lf({"A\nx", "B", "C\n1"}),
         lf({"A\nx", "B\n2", "C"}),
         lf({"A\nx", "B\n2", "C\n1"}),
         {1, 0, 0, 0}},
        {"a CR LF copy of an LF file",
         lf({"A\nx", "B"}),
         lf({"A\nx", "B"}),
         crlf({"A\r\nx", "B\r\n2"}),
         lf({"A\nx", "B\n2"}),
         {1, 0, 0, 0}},
        {"an LF copy of a CR LF file",
         crlf({"A\r\nx", "B"}),
         crlf({"A\r\nx", "B"}),
         lf({"A\nx", "B\n2"}),
         crlf({"A\r\nx", "B\r\n2"}),
         {1, 0, 0, 0}},
    };
    return cases;
}

// A record's keys tell records apart by every byte and by length, from the empty one to texts
// of many 32-byte rounds: every one-byte change, an appended or dropped byte, and two swapped
// halves give another hash. CR, LF and spaces at a record's ends, which a load takes off,
// change nothing; the title's key is that of the first line alone.
TEST(RecordKeys, EveryByteAndTheLengthCount) {
    std::vector<RecordHash> seen;
    std::mt19937 random(17);
    std::string text;
    for (std::size_t length = 0; length <= 140; ++length) {
        text.resize(length);
        for (char& c : text) {
            c = static_cast<char>('a' + random() % 26);
        }
        SCOPED_TRACE(length);
        const RecordHash hash = recordHash(text);
        seen.push_back(hash);
        for (std::size_t i = 0; i < length; ++i) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ 0x01);
            EXPECT_NE(recordHash(changed), hash) << "byte " << i;
            changed[i] = static_cast<char>(text[i] ^ 0x80);
            EXPECT_NE(recordHash(changed), hash) << "high bit of byte " << i;
        }
        EXPECT_NE(recordHash(text + "x"), hash);
        if (length >= 2) {
            EXPECT_NE(recordHash(text.substr(length / 2) + text.substr(0, length / 2)), hash)
                << "halves swapped";
        }
        EXPECT_EQ(recordHash(" \r\n" + text + "\r\n \n"), length == 0 ? recordHash("") : hash);
        if (length > 0) {  // an empty first line is taken off with the break after it
            EXPECT_EQ(recordTitleHash(text + "\r\nsecond line"), hash);
            EXPECT_EQ(recordTitleHash(text + "\nsecond line"), hash);
        }
    }
    // Zero bytes of every length differ too (the length alone tells them apart).
    for (std::size_t length = 1; length <= 70; ++length) {
        seen.push_back(recordHash(std::string(length, '\0')));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(RecordMerge, Cases) {
    for (const MergeCase& c : mergeCases()) {
        SCOPED_TRACE(c.name);
        const Merged m = mergeFiles(c.base, c.ours, c.theirs);
        EXPECT_EQ(m.bytes, c.result);
        EXPECT_EQ(m.counts, c.counts)
            << "taken " << m.counts.taken << ", kept both " << m.counts.keptBoth
            << ", kept changed " << m.counts.keptChanged << ", same " << m.counts.same;
    }
}

// Without a base every record of both versions stays; those both hold in order, once.
TEST(RecordMerge, WithoutABaseEveryRecordOfBothVersionsIsKept) {
    struct Case {
        const char* name;
        Records ours, theirs, result;
        std::size_t added;
    };
    const std::vector<Case> cases = {
        {"alike", {"A", "B"}, {"A", "B"}, {"A", "B"}, 0},
        {"one record changed on one side",
         {"A", "B", "C"},
         {"A", "B2", "C"},
         {"A", "B", "B2", "C"},
         1},
        {"each side changed and added",
         {"A", "B1", "C", "X"},
         {"A", "B2", "C", "Y"},
         {"A", "B1", "B2", "C", "X", "Y"},
         2},
        {"nothing in common", {"A"}, {"B"}, {"A", "B"}, 1},
        {"theirs empty", {"A"}, {}, {"A"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ov = recordViews(c.ours);
        const auto tv = recordViews(c.theirs);
        const MergeResult m = mergeWithoutBase(ov, tv);
        EXPECT_EQ(mergedTexts(m.records, ov, tv), c.result);
        EXPECT_EQ(m.counts.taken, c.added);
    }
}

// The record that stood where ours' record stood: itself, theirs' change of it, or (deleted)
// the next one.
TEST(RecordMerge, PositionOfOursRecordInTheResult) {
    const Records base{"Ann\r\n1", "Bob\r\n1", "Cy\r\n1", "Di\r\n1"};
    const Records ours{"Ann\r\n1", "Bob\r\n1", "Cy\r\nours", "Di\r\n1"};
    const Records theirs{"Neu\r\n1", "Ann\r\n1", "Cy\r\ntheirs", "Di\r\n2"};
    const auto ov = recordViews(ours);
    const auto tv = recordViews(theirs);
    const MergeResult m = mergeRecords(recordKeys(recordViews(base)), ov, tv);
    ASSERT_EQ(mergedTexts(m.records, ov, tv),
              (Records{"Neu\r\n1", "Ann\r\n1", "Cy\r\nours", "Cy\r\ntheirs", "Di\r\n2"}));
    EXPECT_EQ(m.counts, (MergeCounts{3, 1, 0, 0}));
    EXPECT_EQ(mergedPositionOf(m.records, 0), 1u);  // Ann
    EXPECT_EQ(mergedPositionOf(m.records, 1), 2u);  // Bob, deleted by theirs: Cy follows
    EXPECT_EQ(mergedPositionOf(m.records, 2), 2u);  // Cy, ours' own version
    EXPECT_EQ(mergedPositionOf(m.records, 3), 4u);  // Di, changed by theirs
    EXPECT_EQ(mergedPositionOf({}, 0), kNoRecord);
}

// A record changed in place pairs with the one of its title, also where records around it
// were deleted or added: so a change on each side of one contact keeps both versions together.
TEST(RecordMerge, AChangedRecordPairsWithTheOneOfItsTitle) {
    const Records base{"Ann\r\n1", "Bob\r\n1", "Cy\r\n1"};
    const Records ours{"Ann\r\n1", "Cy\r\nours"};                              // Bob deleted
    const Records theirs{"Ann\r\n1", "Bob\r\n1", "Eve\r\n1", "Cy\r\ntheirs"};  // Eve added
    const auto ov = recordViews(ours);
    const auto tv = recordViews(theirs);
    const MergeResult m = mergeRecords(recordKeys(recordViews(base)), ov, tv);
    EXPECT_EQ(mergedTexts(m.records, ov, tv),
              (Records{"Ann\r\n1", "Eve\r\n1", "Cy\r\nours", "Cy\r\ntheirs"}));
    EXPECT_EQ(m.counts, (MergeCounts{1, 1, 0, 0}));
}

// A blank version (a load would seed it) holds no records to merge.
TEST(RecordMerge, ABlankVersionHoldsNoRecords) {
    for (const char* bytes : {"", "   ", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(bytes);
        const ContactVersion v = readContactVersion(bytes);
        EXPECT_TRUE(v.blank);
        EXPECT_TRUE(v.records.empty());
    }
    const ContactVersion lines = readContactVersion("\r\n");
    EXPECT_FALSE(lines.blank);
    EXPECT_EQ(test::recordsOf(lines.records), Records{""});
}

// The common subsequence the merge aligns by: the longest one, found alike by the edit search
// and, where the sequences differ too much for it, by the records unique to both.
TEST(RecordMerge, MatchesAreALongestCommonSubsequence) {
    struct Case {
        const char* name;
        std::vector<RecordHash> a, b;
        std::size_t longest;
    };
    std::vector<RecordHash> many(5000);
    std::vector<RecordHash> reversed(5000);
    std::vector<RecordHash> shuffled(5000);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = i;
        reversed[i] = many.size() - 1 - i;
        shuffled[i] = (i * 7919) % many.size();  // 7919 is prime to 5000
    }
    std::vector<RecordHash> everyThirdChanged = many;
    for (std::size_t i = 0; i < everyThirdChanged.size(); i += 3) {
        everyThirdChanged[i] += 1000000;
    }
    const std::vector<Case> cases = {
        {"empty", {}, {}, 0},
        {"one empty", {1, 2}, {}, 0},
        {"alike", {1, 2, 3}, {1, 2, 3}, 3},
        {"one changed", {1, 2, 3}, {1, 9, 3}, 2},
        {"inserted and deleted", {1, 2, 3, 4}, {0, 1, 3, 4, 5}, 3},
        {"repeated records", {7, 7, 7, 1}, {7, 1, 7, 7}, 3},
        {"reversed", many, reversed, 1},
        {"every third record changed", many, everyThirdChanged, 3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto matches = matchRecords(c.a, c.b);
        EXPECT_EQ(matches.size(), c.longest);
        for (std::size_t k = 0; k < matches.size(); ++k) {
            EXPECT_EQ(c.a[matches[k].first], c.b[matches[k].second]);
            if (k > 0) {
                EXPECT_LT(matches[k - 1].first, matches[k].first);
                EXPECT_LT(matches[k - 1].second, matches[k].second);
            }
        }
    }
    // Two orders of the same records: whatever is matched is a rising common subsequence.
    const auto matches = matchRecords(many, shuffled);
    EXPECT_GE(matches.size(), 1u);
    for (std::size_t k = 1; k < matches.size(); ++k) {
        EXPECT_LT(matches[k - 1].second, matches[k].second);
    }
}

// A million records, each side changing a few far apart: every change in, no record lost or
// doubled.
TEST(RecordMerge, AMillionRecords) {
    constexpr std::size_t kCount = 1000000;
    Records base(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        base[i] = "Contact " + std::to_string(i) + "\r\nnotes";
    }
    Records ours = base;
    Records theirs = base;
    ours[10] += " ours";
    ours[500000] += " ours";
    ours.emplace_back("Added by ours");
    theirs[20] += " theirs";
    theirs[500000] += " theirs";
    theirs.erase(theirs.begin() + 999000);
    theirs.insert(theirs.begin(), "Added by theirs");
    const auto bv = recordViews(base);
    const auto ov = recordViews(ours);
    const auto tv = recordViews(theirs);
    const MergeResult m = mergeRecords(recordKeys(bv), ov, tv);
    const Records merged = mergedTexts(m.records, ov, tv);
    ASSERT_EQ(merged.size(), kCount + 2);  // +2 added, +1 kept in both, -1 deleted
    EXPECT_EQ(merged[0], "Added by theirs");
    EXPECT_EQ(merged[11], ours[10]);
    EXPECT_EQ(merged[21], theirs[21]);
    EXPECT_EQ(merged[500001], ours[500000]);
    EXPECT_EQ(merged[500002], theirs[500001]);
    EXPECT_EQ(merged[999001], base[998999]);
    EXPECT_EQ(merged[999002], base[999001]);  // 999000 is gone
    EXPECT_EQ(merged.back(), "Added by ours");
    EXPECT_EQ(m.counts, (MergeCounts{3, 1, 0, 0}));
}

// Random versions of random bases (records alike in text or title, changed, deleted, added,
// moved): what one side alone changed is the result; the same changes on both sides are the
// result; and no record either side changed or added is lost.
TEST(RecordMerge, PropertiesOfRandomVersions) {
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed](std::size_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::size_t>(seed % n);
    };
    // Few names and notes, so records repeat and titles pair.
    auto record = [&] {
        return "Name" + std::to_string(next(6)) + "\r\nnote " + std::to_string(next(4));
    };
    auto edited = [&](const Records& base, std::size_t edits) {
        Records v = base;
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = v.empty() ? 0 : next(v.size());
            switch (next(4)) {
                case 0:  // changed in place
                    if (!v.empty()) {
                        v[at] += " +" + std::to_string(next(3));
                    }
                    break;
                case 1:  // deleted
                    if (!v.empty()) {
                        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                    break;
                case 2:  // added
                    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), record());
                    break;
                default:  // moved
                    if (v.size() > 1) {
                        std::string moved = v[at];
                        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
                        v.insert(v.begin() + static_cast<std::ptrdiff_t>(next(v.size() + 1)),
                                 std::move(moved));
                    }
                    break;
            }
        }
        return v;
    };
    auto merged = [](const Records& base, const Records& ours, const Records& theirs) {
        const auto ov = recordViews(ours);
        const auto tv = recordViews(theirs);
        return mergedTexts(mergeRecords(recordKeys(recordViews(base)), ov, tv).records, ov, tv);
    };
    auto contains = [](const Records& records, const std::string& r) {
        return std::find(records.begin(), records.end(), r) != records.end();
    };
    struct Size {
        std::size_t records, edits, rounds;
    };
    // The last size has too many edits for the edit search, so unique records anchor it.
    for (const Size size : {Size{0, 3, 200}, Size{4, 2, 2000}, Size{12, 5, 2000}, Size{40, 12, 300},
                            Size{3000, 2500, 2}}) {
        for (std::size_t round = 0; round < size.rounds; ++round) {
            Records base;
            for (std::size_t i = 0; i < size.records; ++i) {
                base.push_back(size.records > 100 ? "Contact " + std::to_string(i) : record());
            }
            const Records ours = edited(base, next(size.edits + 1));
            const Records theirs = edited(base, next(size.edits + 1));
            SCOPED_TRACE(testing::Message() << size.records << " records, round " << round);
            ASSERT_EQ(merged(base, base, theirs), theirs);
            ASSERT_EQ(merged(base, ours, base), ours);
            ASSERT_EQ(merged(base, ours, ours), ours);
            const Records both = merged(base, ours, theirs);
            for (const Records* side : {&ours, &theirs}) {
                for (const std::string& r : *side) {
                    if (!contains(base, r)) {
                        ASSERT_TRUE(contains(both, r)) << r;
                    }
                }
            }
            for (const std::string& r : both) {
                ASSERT_TRUE(contains(ours, r) || contains(theirs, r)) << r;
            }
        }
    }
}

TEST(RecordMerge, StatusText) {
    EXPECT_EQ(mergeStatusText("crm.sync-conflict-20270102-223455-JIKMJ5D.txt", {3, 1, 0, 0}, false),
              "Merged crm.sync-conflict-20270102-223455-JIKMJ5D.txt: 3 records taken, 1 kept in "
              "both versions");
    EXPECT_EQ(mergeStatusText("c.txt", {1, 0, 2, 0}, false),
              "Merged c.txt: 1 record taken, 0 kept in both versions, 2 changed on one side and "
              "deleted on the other kept");
    EXPECT_EQ(mergeStatusText("c.txt", {2, 0, 0, 0}, true),
              "Merged c.txt: no earlier version in backup/, so every record of both versions is "
              "kept (2 records added)");
}

}  // namespace
}  // namespace tw
