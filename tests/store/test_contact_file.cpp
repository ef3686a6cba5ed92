/*
 * Checks how contact text is split into records and joined again, in memory and on disk. One table
 * of split cases serves both splitRecords on a whole text and RecordTableBuilder fed in pieces, so
 * both ways are held to the same answers. The join cases fix what joinRecords gives, and the write
 * tests then take joinRecords as the measure of the bytes writeJoinedRecords leaves in the file,
 * with either line end and in UTF-8 or Windows-1252. A failed write must return an error number
 * and leave the folder as it was. Record titles and trimming come last.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "common/trim.h"
#include "store/contact_file.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

using tw::test::joinRecords;
using tw::test::splitRecords;

namespace tw {
namespace {

using Records = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string text;
    Records records;
};

// Plus signs are taken four at a time from the left, and the rest stays text: "A++++++" gives "A"
// and "++", while eight in a row are two delimiters with an empty record between. Each record then
// loses CR, LF and space at its ends, but no tab or NUL. The texts with a NUL carry their length,
// since a plain literal would end there.
const std::vector<SplitCase>& splitCases() {
    static const std::vector<SplitCase> cases = {
        {"empty text is one empty record", "", {""}},
        {"no delimiter", "Ada\r\nDallas", {"Ada\r\nDallas"}},
        {"seed text",
         std::string(kSeedText),
         {"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"}},
        {"bare plus signs split", "A++++B", {"A", "B"}},
        {"trailing delimiter", "A\r\n++++\r\n", {"A", ""}},
        {"leading delimiter", "++++\r\nA", {"", "A"}},
        {"two delimiter lines in a row", "A\r\n++++\r\n++++\r\nB", {"A", "", "B"}},
        {"inside a line", "Ann ++++ Bob\r\nx", {"Ann", "Bob\r\nx"}},
        {"five plus signs", "A\r\n+++++\r\nB", {"A", "+\r\nB"}},
        {"eight plus signs are two delimiters", "A++++++++B", {"A", "", "B"}},
        {"three plus signs do not split", "A+++B", {"A+++B"}},
        {"ends trimmed of CR LF space only", " \r\n\n\r A b \r\n ", {"A b"}},
        {"tabs stay", "\tA\t\r\n++++\r\n\t", {"\tA\t", "\t"}},
        {"inside kept", "Name\r\n\r\n  x  \r\ny", {"Name\r\n\r\n  x  \r\ny"}},
        {"NUL and high bytes kept",
         std::string("\0N\x81\xff\r\n++++\r\n\x9d\0", 14),
         {std::string("\0N\x81\xff", 4), std::string("\x9d\0", 2)}},
        {"only line breaks", "\r\n\r\n", {""}},
        {"only a delimiter", "++++", {"", ""}},
        {"plus signs at the very end are text", "A+++", {"A+++"}},
        {"six plus signs", "A++++++", {"A", "++"}},
        {"eight plus signs alone", "++++++++", {"", "", ""}},
        {"spaced plus signs do not split", "+ + + +", {"+ + + +"}},
        {"plus after the edge", "\r\n +x+ \r\n", {"+x+"}},
    };
    return cases;
}

TEST(SplitRecords, Cases) {
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitRecords(c.text), c.records);
    }
}

// Text arriving in pieces, cut anywhere (inside a run of plus signs, between CR and LF),
// splits as the whole text does, into a table that held other records before.
TEST(RecordTableBuilderTest, PiecesSplitLikeTheWholeText) {
    for (const SplitCase& c : splitCases()) {
        // Sizes below four cannot hold a whole delimiter, so the plus signs seen so far must be
        // carried from one feed to the next: pieces of 3 bring "A++++B" as "A++" and "++B".
        for (const size_t piece : {1u, 2u, 3u, 5u, 7u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            RecordTable table = test::tableOf(
                {"an older record that is much longer than most", "x", "", "y", "z", "w"});
            RecordTableBuilder builder(table);
            for (size_t at = 0; at < c.text.size(); at += piece) {
                builder.feed(std::string_view(c.text).substr(at, piece));
            }
            builder.finish();
            EXPECT_EQ(test::recordsOf(table), c.records);
        }
    }
}

TEST(RecordTableBuilderTest, NothingFedGivesOneEmptyRecord) {
    RecordTable table = test::tableOf({"a", "b"});
    RecordTableBuilder builder(table);
    builder.finish();
    EXPECT_EQ(test::recordsOf(table), Records{""});
}

// A record is stored in about the room its text needs, also when plus signs in it (phone
// numbers) break it into several pieces on the way: a million records would otherwise hold
// twice their text.
TEST(RecordTableBuilderTest, RecordsHoldLittleMoreThanTheirText) {
    // Each plus sign in the record stands alone, so none is part of a delimiter, yet each could be
    // until the next byte is seen. The \xFC bytes are no UTF-8 and must still come back as they
    // are.
    const std::string record =
        "J\xFCrgen M\xFCller +1\r\nTel. +49 89 1234567, mobile +49 171 2345678\r\n"
        "Fax +49 89 7654321\r\n2024-03-07: called about the order, price +5 % from May; "
        "samples sent, a visit planned for the week after next.";
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += (i == 0 ? "" : "\r\n++++\r\n") + record;
    }
    for (const size_t piece : {text.size(), size_t{4096}}) {
        SCOPED_TRACE(piece);
        RecordTable table;
        RecordTableBuilder builder(table);
        for (size_t at = 0; at < text.size(); at += piece) {
            builder.feed(std::string_view(text).substr(at, piece));
        }
        builder.finish();
        ASSERT_EQ(table.count(), 50u);
        for (size_t i = 0; i < table.count(); ++i) {
            EXPECT_EQ(table.record(i), record);
        }
        // Less than a tenth over the text itself: records of 1000 bytes in all may hold under
        // 1100. Multiplying before dividing keeps integer arithmetic from rounding 11 / 10 down to
        // 1.
        EXPECT_LT(table.heldBytes(), 50 * record.size() * 11 / 10);
    }
}

// The delimiter line between records has the file's line ends; the records are joined as
// they are.
TEST(JoinRecords, Cases) {
    struct Case {
        const char* name;
        Records records;
        std::string crLf;  // joined for a file of CR LF line ends
        std::string lf;    // and of LF line ends
    };
    const Case cases[] = {
        {"none", {}, "", ""},
        {"one record alone", {"Only\r\nline"}, "Only\r\nline", "Only\r\nline"},
        {"two", {"A", "B"}, "A\r\n++++\r\nB", "A\n++++\nB"},
        {"empty records keep their delimiters",
         {"", "x", ""},
         "\r\n++++\r\nx\r\n++++\r\n",
         "\n++++\nx\n++++\n"},
        {"records of LF lines",
         {"Karl\nvim", "Second\nmore"},
         "Karl\nvim\r\n++++\r\nSecond\nmore",
         "Karl\nvim\n++++\nSecond\nmore"},
        {"bytes kept",
         {std::string("\0\xff", 2)},
         std::string("\0\xff", 2),
         std::string("\0\xff", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinRecords(c.records), c.crLf);
        EXPECT_EQ(joinRecords(c.records, LineEnds::CrLf), c.crLf);
        EXPECT_EQ(joinRecords(c.records, LineEnds::Lf), c.lf);
    }
}

TEST(JoinRecords, SplitGivesTheRecordsBack) {
    // None of these begins or ends with CR, LF or space, which the split would trim and so not
    // give back; tabs, an inner blank line, a NUL and a high byte do come back.
    const Records records = {"Ada Quell\r\nDallas, Texas", "\tTabbed\t", "Name\r\n\r\nx",
                             std::string("n\0l\x80", 4), "x"};
    EXPECT_EQ(splitRecords(joinRecords(records)), records);
    // The split trims a lone LF beside the delimiter as it does CR LF, so either join gives the
    // same records.
    EXPECT_EQ(splitRecords(joinRecords(records, LineEnds::Lf)), records);
    EXPECT_EQ(joinRecords(splitRecords(kSeedText)), kSeedText);
}

TEST(WriteJoinedRecords, WritesTheJoinedText) {
    test::TempDir dir;
    const Records big(3000, std::string(700, 'r'));  // more than one write buffer
    const Records huge = {std::string(3 << 20, 'h'), "tail", std::string(1 << 20, 't')};
    // The tables go to the same file one after another, so each write must replace all of the text
    // before it: the empty table leaves an empty file where "A", "", "B" stood, and "again" leaves
    // five bytes where over 4 MiB stood.
    const std::vector<Records> tables = {{"one"}, {"A", "", "B"}, {}, big, huge, {"again"}};
    for (const LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
        for (const Records& table : tables) {
            SCOPED_TRACE(testing::Message() << table.size() << (ends == LineEnds::Lf ? " LF" : ""));
            EXPECT_EQ(writeJoinedRecords(dir / "crm.txt", test::tableOf(table), TextEncoding::Utf8,
                                         ends, false),
                      0);
            EXPECT_TRUE(test::readFile(dir / "crm.txt") == joinRecords(table, ends));
            EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
        }
    }
}

// In Windows-1252 the records are converted in batches, several at once: tables around the
// batches' edges come out as the whole joined text converted in one piece, and a record the
// code page cannot hold, wherever it stands, writes nothing and leaves the old file.
TEST(WriteJoinedRecords, Windows1252TablesOfEverySizeAndARecordThatDoesNotFit) {
    test::TempDir dir;
    const auto file = dir / "crm.txt";
    // The characters outside ASCII shrink to one byte each in Windows-1252 (the euro sign from
    // three, the others from two), and the run of zero to six "s" makes record lengths differ, so
    // places before and after the conversion do not line up.
    auto table = [](size_t count) {
        Records records;
        for (size_t i = 0; i < count; ++i) {
            records.push_back("M\u00FCller " + std::to_string(i) + "\r\n\u20AC " +
                              std::string(i % 7, 's') + " \u0160koda");
        }
        return records;
    };
    for (const size_t count :
         {1, 4095, 4096, 4097, 8191, 8192, 8193, 16384, 40000, 70001, 140001}) {
        for (const LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
            SCOPED_TRACE(testing::Message()
                         << count << " records" << (ends == LineEnds::Lf ? ", LF" : ""));
            const Records records = table(count);
            ASSERT_EQ(writeJoinedRecords(file, test::tableOf(records), TextEncoding::Windows1252,
                                         ends, false),
                      0);
            const std::optional<std::string> expected =
                utf8ToWindows1252(joinRecords(records, ends));
            ASSERT_TRUE(expected.has_value());
            EXPECT_TRUE(test::readFile(file) == *expected);
        }
    }
    for (const size_t at : {0, 4095, 4096, 8191, 8192, 16385, 39999, 70000, 139999}) {
        SCOPED_TRACE(testing::Message() << "L with stroke in record " << at);
        test::writeFile(file, "old");
        // The smaller table serves the records up to 39999, its last; 70000 and 139999 need the
        // larger one, whose last record is 139999.
        Records records = table(at < 40000 ? 40000 : 140000);
        // U+0141 has no byte in Windows-1252, so this one record must make the whole write fail.
        records[at] += " \u0141ucja";
        EXPECT_EQ(writeJoinedRecords(file, test::tableOf(records), TextEncoding::Windows1252,
                                     LineEnds::CrLf, false),
                  err::kInternalError);
        EXPECT_EQ(test::readFile(file), "old");
        EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
    }
}

TEST(WriteJoinedRecords, FailureIsReturnedAndTheOldFileKept) {
    test::TempDir dir;
    // The folder "missing" does not exist, and the write may not create it: the listing stays
    // empty and the number 76 comes back.
    EXPECT_EQ(writeJoinedRecords(dir / "missing" / "crm.txt", test::tableOf({"a", "b"}),
                                 TextEncoding::Utf8, LineEnds::CrLf, false),
              76);
    EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{});
}

// The title ends before the first LF, and one CR right before that LF goes with it: "CR\r\r\nthen
// CR LF" gives "CR\r". A CR with no LF after it is text, even at the record's end, and spaces are
// not trimmed.
TEST(RecordTitle, Cases) {
    struct Case {
        std::string record;
        std::string title;
    };
    const Case cases[] = {
        {"Name\r\n\r\nx", "Name"},
        {"Single", "Single"},
        {"", ""},
        {"Lone\nLF\r\nthen", "Lone"},
        {"Karl Linux\nwritten with vim\nline3", "Karl Linux"},
        {"CR LF\r\nbefore a\nlone LF", "CR LF"},
        {"Lone\rCR", "Lone\rCR"},
        {"CR\r\r\nthen CR LF", "CR\r"},
        {"CR before\r\nLF", "CR before"},
        {"ends in CR\r", "ends in CR\r"},
        {"  spaced  \r\nrest", "  spaced  "},
        {"\r\nsecond", ""},
        {"\nsecond", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(recordTitle(c.record), c.title);
    }
}

// Each character of the set is trimmed by itself, in any order and number, from both ends only:
// with "x", "xxaxx" gives "a". An empty set trims nothing, and a text made up of set characters
// alone comes out empty.
TEST(TrimChars, Cases) {
    struct Case {
        std::string text;
        std::string set;
        std::string result;
    };
    const Case cases[] = {
        {"  a b  ", " ", "a b"},      {"    ", " ", ""},       {"", " ", ""},
        {"\r\n a\r\n", "\r\n ", "a"}, {"\ta\t", " ", "\ta\t"}, {"xxaxx", "x", "a"},
        {"abc", "", "abc"},           {" \r\n", "\r\n ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimChars(c.text, c.set), c.result);
        std::string inPlace = c.text;
        trimInPlace(inPlace, c.set);
        EXPECT_EQ(inPlace, c.result);
    }
}

}  // namespace
}  // namespace tw
