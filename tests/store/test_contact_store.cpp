/*
 * Runs the loading and saving of crm.txt against real files in temporary folders, with the message
 * boxes, status line, error reports and exit code caught by a CoreHarness. LOADCRMF turns the file
 * into the state's table, encoding and contactFileUnread flag, and may write the seed text to a
 * missing or blank file. writeContactFile and saveRecordTable later go by that state: a file that
 * could not be read is not replaced, and text goes out in the encoding found. Faults come from
 * held locks, a size limit and a hook on file steps. Access by record number comes last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/loaded_contact_file.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

using tw::test::joinRecords;

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

// What kSeedText splits into; the tests compare the table with it wherever a load falls back on
// the seed.
const Records kSeedRecords = {"Ada Quell\r\nDallas, Texas", "Tobin Marsh\r\nPapua New Guinea"};

std::vector<std::string> boxTexts(const FakeMessageBox& box) {
    std::vector<std::string> texts;
    for (const auto& b : box.shown) {
        texts.push_back(b.text);
    }
    return texts;
}

class LoadContactFile : public testing::Test {
protected:
    fs::path crm() const { return dir / "crm.txt"; }
    // Declared before the harness, which takes its path on construction and so needs the folder
    // first; it is also destroyed after the harness.
    TempDir dir;
    CoreHarness h{dir.path()};
};

TEST_F(LoadContactFile, EdgeCases) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no crm.txt
        Records records;
        std::vector<std::string> boxes;
        const char* status;
        std::string fileAfter;  // crm.txt after the load
    };
    const std::string seed(kSeedText);
    // A file that is missing, empty or all spaces gets the seed, in memory and on disk; one line
    // break is enough to make it content, which gives one empty record and leaves the file alone.
    // Each empty record shows a box with the whole text of the record before it: "A\r\nx" and then
    // an empty record gives "Data Issue:\r\nA\r\nx". With no record before it, or an empty one,
    // nothing follows the line break.
    const Case cases[] = {
        {"no file", std::nullopt, kSeedRecords, {}, "Records: 2", seed},
        {"empty file", "", kSeedRecords, {}, "Records: 2", seed},
        {"spaces only", "     ", kSeedRecords, {}, "Records: 2", seed},
        {"line breaks only", "\r\n\r\n", {""}, {"Data Issue:\r\n"}, "Records: 1", "\r\n\r\n"},
        {"spaces and a line break are content",
         "  \r\n ",
         {""},
         {"Data Issue:\r\n"},
         "Records: 1",
         "  \r\n "},
        {"bare plus signs", "A++++B", {"A", "B"}, {}, "Records: 2", "A++++B"},
        {"trailing delimiter",
         "A\r\nx\r\n++++\r\n",
         {"A\r\nx", ""},
         {"Data Issue:\r\nA\r\nx"},
         "Records: 2",
         "A\r\nx\r\n++++\r\n"},
        {"delimiters in a row",
         "A\r\n++++\r\n++++\r\nB",
         {"A", "", "B"},
         {"Data Issue:\r\nA"},
         "Records: 3",
         "A\r\n++++\r\n++++\r\nB"},
        {"leading delimiter",
         "++++\r\nA",
         {"", "A"},
         {"Data Issue:\r\n"},
         "Records: 2",
         "++++\r\nA"},
        {"each empty record its own box, in order",
         "++++\r\n++++\r\nB\r\n++++\r\n",
         {"", "", "B", ""},
         {"Data Issue:\r\n", "Data Issue:\r\n", "Data Issue:\r\nB"},
         "Records: 4",
         "++++\r\n++++\r\nB\r\n++++\r\n"},
        {"plus signs inside a line",
         "Ann++++Bob\r\nx",
         {"Ann", "Bob\r\nx"},
         {},
         "Records: 2",
         "Ann++++Bob\r\nx"},
        {"five plus signs",
         "A\r\n+++++\r\nB",
         {"A", "+\r\nB"},
         {},
         "Records: 2",
         "A\r\n+++++\r\nB"},
        {"tabs kept, spaces CR LF trimmed",
         "\tA\t \r\n++++\r\n \r\n B\t",
         {"\tA\t", "B\t"},
         {},
         "Records: 2",
         "\tA\t \r\n++++\r\n \r\n B\t"},
        {"leading spaces trimmed", "   x", {"x"}, {}, "Records: 1", "   x"},
        {"NUL and high bytes kept (Windows-1252, read as UTF-8 text)",
         std::string("\0N\x81\xff\r\n++++\r\n\x9d\xe9\0", 15),
         {std::string("\0N\u0081\u00FF", 6), std::string("\u009D\u00E9\0", 5)},
         {},
         "Records: 2",
         std::string("\0N\x81\xff\r\n++++\r\n\x9d\xe9\0", 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        CoreHarness hc(caseDir.path());
        // Two records already in the table must be gone after the load, also when the seed is
        // loaded.
        test::setRecords(hc.state, {"left", "over"});
        if (c.file) {
            writeFile(caseDir / "crm.txt", *c.file);
        }
        LOADCRMF(hc.state, hc.ctx);
        EXPECT_EQ(test::recordsOf(hc.state.table), c.records);
        EXPECT_EQ(boxTexts(hc.box), c.boxes);
        for (const auto& b : hc.box.shown) {
            EXPECT_EQ(b, (ShownBox{b.text, "", BoxButtons::Ok, BoxIcon::None}));
        }
        EXPECT_EQ(hc.status.texts, std::vector<std::string>{c.status});
        EXPECT_TRUE(hc.errorReport.reports.empty());
        EXPECT_FALSE(hc.state.contactFileUnread);
        // Loading trims only the records in memory; spaces and line breaks at their edges stay in
        // the file.
        EXPECT_TRUE(readFile(caseDir / "crm.txt") == c.fileAfter);
        EXPECT_EQ(listFolder(caseDir.path()), std::vector<std::string>{"crm.txt"});
    }
}

TEST_F(LoadContactFile, RecordCountIsGrouped) {
    Records records(12345, "r");
    writeFile(crm(), joinRecords(records));
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(h.state.table.count(), 12345u);
    EXPECT_EQ(h.status.last(), "Records: 12,345");
}

// The first ten empty records get the box of their own, in record order; the rest are counted
// in one box more, and the table keeps them all.
TEST_F(LoadContactFile, ManyEmptyRecordsGiveTenBoxesAndOneForTheRest) {
    struct Case {
        size_t empties;
        std::string last;  // the last box shown
        size_t boxes;
    };
    const Case cases[] = {
        {10, "Data Issue:\r\n", 10},
        {11, "Data Issue: 1 more empty records", 11},
        {1000000, "Data Issue: 999990 more empty records", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.empties);
        h.box.shown.clear();
        // "R" first, then the empty records: every box but the first shows nothing after the
        // line break, the first shows R.
        std::string text = "R";
        // Each delimiter adds one empty record, the last one at the text's very end: 11 delimiters
        // give 12 records, 11 of them empty.
        for (size_t i = 0; i < c.empties; ++i) {
            text += "\r\n++++\r\n";
        }
        writeFile(crm(), text);
        LOADCRMF(h.state, h.ctx);
        EXPECT_EQ(h.state.table.count(), c.empties + 1);
        const std::vector<std::string> texts = boxTexts(h.box);
        ASSERT_EQ(texts.size(), c.boxes);
        EXPECT_EQ(texts[0], "Data Issue:\r\nR");
        for (size_t i = 1; i < 10; ++i) {
            EXPECT_EQ(texts[i], "Data Issue:\r\n");
        }
        // Of 1000000 empty records the first ten have boxes and 999990 are counted in the
        // eleventh; with exactly ten there is no box more.
        EXPECT_EQ(texts.back(), c.last);
        EXPECT_EQ(h.box.shown.back(), (ShownBox{texts.back(), "", BoxButtons::Ok, BoxIcon::None}));
    }
}

TEST_F(LoadContactFile, LargeFileWithDelimitersAcrossReadBuffers) {
    // Delimiters and plus runs that straddle 1 MiB boundaries, where the file is read in
    // pieces, and a reload over a bigger table of longer records.
    const size_t mib = size_t{1} << 20;
    // The lengths place the runs: mib - 4 letters and CR LF put the first delimiter's plus signs
    // at mib - 2 to mib + 1, two on each side of the edge. The third record starts at mib + 13, so
    // its own "++" lies at 2 * mib - 1 and 2 * mib, one on each side, and must not be counted with
    // the delimiter that follows after CR LF.
    Records records = {std::string(mib - 4, 'a'), "B", std::string(mib - 14, 'c') + "++", "++\tD",
                       std::string(2 * mib, 'e'), "F"};
    writeFile(crm(), joinRecords(records));
    // Checks the placing itself: should the delimiter's length change, the test would otherwise
    // pass without a run on an edge.
    ASSERT_EQ(readFile(crm()).substr(mib - 2, 4), "++++");
    ASSERT_EQ(readFile(crm()).substr(2 * mib - 1, 2), "++");
    test::assignRecords(h.state, 10, std::string(3 * mib, 'z'));
    LOADCRMF(h.state, h.ctx);
    EXPECT_TRUE(test::recordsOf(h.state.table) == records);
    EXPECT_TRUE(h.box.shown.empty());
    EXPECT_EQ(h.status.last(), "Records: 6");
}

// A reload (after Save All or Delete) reads the whole file and then splits it a piece at a
// time: delimiters, line breaks, UTF-8 sequences and the first byte that is no UTF-8 across the
// pieces' edges give what the first load of the same bytes gives, over a table of other records.
TEST_F(LoadContactFile, AReloadSplitsAndDecodesAsTheFirstLoadOfTheSameBytes) {
    const size_t mib = size_t{1} << 20;
    const std::vector<std::pair<const char*, std::string>> files = {
        {"delimiters across pieces",
         joinRecords({std::string(mib - 4, 'a'), "B", std::string(mib - 14, 'c') + "++", "++\tD",
                      std::string(2 * mib, 'e'), "F"})},
        {"a UTF-8 character across two pieces", std::string(mib - 1, 'u') + "\u738B\r\n++++\r\nx"},
        {"the first byte that is no UTF-8 after three pieces",
         std::string(3 * mib, 'u') + "\u00F6\r\n++++\r\nK\xF6hler"},
        {"Windows-1252 from the start",
         "K\xF6hler\r\n" + std::string(2 * mib, '\xE9') + "\r\n++++\r\nZ"},
        {"a byte-order mark, then records across pieces",
         "\xEF\xBB\xBF \r\n" + std::string(mib, 'k') + "\r\n++++\r\nB"},
        {"CR ending a piece, LF starting the next",
         std::string(mib - 1, 'a') + "\r\n \r\n++++\r\nB"},
        {"spaces only over three pieces", std::string(2 * mib + 5, ' ')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // It has already loaded the bytes, in a folder of its own; its state and file are the
        // measure for the reload.
        LoadedContactFile first(bytes);
        // A load of quite other text comes first, so that the next LOADCRMF is a reload and has
        // old records, one of them 3 MiB long, to replace.
        writeFile(crm(), "Old\r\n++++\r\nTable\r\n++++\r\n" + std::string(3 * mib, 'o'));
        LOADCRMF(h.state, h.ctx);
        writeFile(crm(), bytes);
        LOADCRMF(h.state, h.ctx);
        EXPECT_TRUE(test::recordsOf(h.state.table) == test::recordsOf(first.h.state.table));
        EXPECT_EQ(h.state.contactFileEncoding, first.h.state.contactFileEncoding);
        EXPECT_TRUE(readFile(crm()) == readFile(first.dir / "crm.txt"));
        EXPECT_TRUE(h.errorReport.reports.empty());
    }
}

TEST_F(LoadContactFile, BlankTestAndLineBreaksAcrossReadBuffers) {
    // crm.txt is read 1 MiB at a time: whether it is blank, and the CR LF at a record's edge,
    // must not depend on where a buffer ends.
    const size_t mib = size_t{1} << 20;
    struct Case {
        const char* name;
        std::string file;
        Records records;
        bool seeded;
    };
    // The blank test must run on to the last buffer: a letter after exactly 1 MiB of spaces makes
    // the file content, and only "x" is left once the record is trimmed. Where CR ends one buffer
    // and LF starts the next, both are trimmed together with the blank line after them.
    const Case cases[] = {
        {"spaces only over three buffers", std::string(2 * mib + 5, ' '), kSeedRecords, true},
        {"a letter after a buffer of spaces", std::string(mib, ' ') + "x", {"x"}, false},
        {"CR ending the first buffer, LF starting the second",
         std::string(mib - 1, 'a') + "\r\n \r\n++++\r\nB",
         {std::string(mib - 1, 'a'), "B"},
         false},
        {"leading spaces up to the buffer's end, then CR LF",
         std::string(mib - 1, ' ') + "\r\nName\r\nbody",
         {"Name\r\nbody"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedContactFile loaded(c.file);
        CoreHarness& hc = loaded.h;
        EXPECT_TRUE(test::recordsOf(hc.state.table) == c.records);
        EXPECT_TRUE(hc.box.shown.empty());
        EXPECT_TRUE(hc.errorReport.reports.empty());
        EXPECT_TRUE(readFile(loaded.dir / "crm.txt") ==
                    (c.seeded ? std::string(kSeedText) : c.file));
    }
}

std::string everyHighByte() {
    std::string bytes;
    // An int counts to 0x100, which a char could not reach; the result holds the 128 bytes from
    // 0x80 to 0xFF.
    for (int b = 0x80; b < 0x100; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

TEST_F(LoadContactFile, EachFileIsReadAndSavedBackInItsOwnEncoding) {
    struct Case {
        const char* name;
        std::string file;
        TextEncoding encoding;
        Records records;  // in memory (UTF-8)
    };
    // One byte that fits no UTF-8 sequence, or a sequence cut off at the end, makes the whole file
    // Windows-1252, also the part already read as valid UTF-8. The bytes C3 B6, one letter in
    // UTF-8, are then read as the two characters U+00C3 and U+00B6, and E2 82 at the end as U+00E2
    // and U+201A.
    const Case cases[] = {
        {"ASCII", "Ada\r\nTexas\r\n++++\r\nTobin", TextEncoding::Utf8, {"Ada\r\nTexas", "Tobin"}},
        {"UTF-8: Polish, Greek, Cyrillic, CJK, emoji",
         "\u0141ucja D\u0105browska\r\n++++\r\n\u0391\u03B8\u03AE\u03BD\u03B1\r\n++++\r\n"
         "\u0410\u043B\u0435\u043A\u0441\u0435\u0439 "
         "\u041F\u0435\u0442\u0440\u043E\u0432\r\n++++\r\n"
         "\u738B\u82B3 \U0001F600",
         TextEncoding::Utf8,
         {"\u0141ucja D\u0105browska", "\u0391\u03B8\u03AE\u03BD\u03B1",
          "\u0410\u043B\u0435\u043A\u0441\u0435\u0439 \u041F\u0435\u0442\u0440\u043E\u0432",
          "\u738B\u82B3 \U0001F600"}},
        {"UTF-8 with a byte-order mark, kept before the first record",
         "\xEF\xBB\xBF \r\nK\u00F6hler\r\n++++\r\nB",
         TextEncoding::Utf8WithBom,
         {"K\u00F6hler", "B"}},
        {"Windows-1252 with every high byte",
         "K\xF6hler\r\n" + everyHighByte() + "\r\n++++\r\nZ\xFCrich \x80",
         TextEncoding::Windows1252,
         {"K\u00F6hler\r\n" + windows1252ToUtf8(everyHighByte()), "Z\u00FCrich \u20AC"}},
        {"a UTF-8 character across two read buffers",
         std::string((1u << 20) - 1, 'u') + "\u738B",
         TextEncoding::Utf8,
         {std::string((1u << 20) - 1, 'u') + "\u738B"}},
        {"ends inside a UTF-8 sequence: Windows-1252",
         "A\r\n++++\r\nB\xE2\x82",
         TextEncoding::Windows1252,
         {"A", "B\u00E2\u201A"}},
        {"the first invalid byte after a full read buffer: Windows-1252 throughout",
         std::string(3u << 20, 'u') + "\u00F6\r\n++++\r\nK\xF6hler",
         TextEncoding::Windows1252,
         {std::string(3u << 20, 'u') + "\u00C3\u00B6", "K\u00F6hler"}},
        {"valid UTF-8 and one invalid byte: Windows-1252 throughout",
         "K\u00F6hler\r\n++++\r\nZ\xFCrich",
         TextEncoding::Windows1252,
         {"K\u00C3\u00B6hler", "Z\u00FCrich"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedContactFile loaded(c.file);
        CoreHarness& hc = loaded.h;
        EXPECT_EQ(test::recordsOf(hc.state.table), c.records);
        EXPECT_EQ(hc.state.contactFileEncoding, c.encoding);

        // Saved with nothing edited: the same bytes, with the mark where the file had one.
        const std::string expected = c.encoding == TextEncoding::Utf8WithBom
                                         ? "\xEF\xBB\xBFK\u00F6hler\r\n++++\r\nB"
                                         : c.file;
        ASSERT_EQ(saveRecordTable(hc.state, hc.ctx, "SAVECFN"), ContactWrite::Written);
        EXPECT_TRUE(readFile(loaded.dir / "crm.txt") == expected);
        // Clears the table and the encoding, so the second load must find both in the saved file
        // alone.
        hc.state = {};
        LOADCRMF(hc.state, hc.ctx);
        EXPECT_EQ(test::recordsOf(hc.state.table), c.records);
        EXPECT_EQ(hc.state.contactFileEncoding, c.encoding);
        EXPECT_TRUE(hc.box.shown.empty());
        EXPECT_TRUE(hc.errorReport.reports.empty());
    }
}

// A large file is checked as UTF-8 in batches of many read buffers: a character across a
// batch's edge, a byte that is no UTF-8 inside a batch, and a sequence cut off at the end give
// what decoding the whole file at once gives.
TEST_F(LoadContactFile, ALargeFileIsCheckedAsUtf8InBatches) {
    const size_t mib = size_t{1} << 20;
    std::string twoByteLetters;
    // One round is 21 bytes, an odd number, so edges at whole MiB fall on different bytes of it,
    // some between the two bytes of a letter. The text ends in a delimiter, which makes its last
    // record empty.
    while (twoByteLetters.size() < 40 * mib) {
        twoByteLetters += "K\u00F6hler \u00E9t\u00E9\r\n++++\r\n";
    }
    const std::vector<std::pair<const char*, std::string>> files = {
        {"characters across many batches' edges",
         [&] {
             std::string bytes(40 * mib, 'u');
             // Each three-byte character has its first byte just before a whole MiB and the other
             // two after it. Three bytes replace three, so the size stays 40 MiB and later places
             // do not shift; the bound ends the loop with the character at 39 * mib - 1.
             for (size_t at = mib - 1; at + 4 < bytes.size(); at += mib) {
                 bytes.replace(at, 3, "\u738B");
             }
             return bytes;
         }()},
        {"two-byte letters over many batches", twoByteLetters},
        {"the one byte that is no UTF-8 inside a batch", std::string(20 * mib, 'u') +
                                                             "\u00F6\r\n++++\r\nK\xF6hler\r\n" +
                                                             std::string(20 * mib, 'v')},
        {"a sequence cut off at the end after many batches",
         std::string(34 * mib, 'u') + "\xE2\x82"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Decoding in one piece gives the measure: its encoding and its text, split whole, must
        // match what the load built in batches.
        const DecodedText decoded = decodeFileText(bytes);
        LoadedContactFile loaded(bytes);
        EXPECT_EQ(loaded.h.state.contactFileEncoding, decoded.encoding);
        EXPECT_TRUE(test::recordsOf(loaded.h.state.table) == test::splitRecords(decoded.text));
    }
}

TEST_F(LoadContactFile, AByteOrderMarkIsNoContent) {
    // A mark and spaces count as blank, so the seed is written, but after the mark, which stays at
    // the file's start.
    writeFile(crm(), "\xEF\xBB\xBF   ");
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(test::recordsOf(h.state.table), kSeedRecords);
    EXPECT_EQ(readFile(crm()), "\xEF\xBB\xBF" + std::string(kSeedText));

    // Two bytes of a mark are Windows-1252 characters, and so content.
    writeFile(crm(), "\xEF\xBB ");
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(test::recordsOf(h.state.table), Records{"\u00EF\u00BB"});
    EXPECT_EQ(readFile(crm()), "\xEF\xBB ");
}

TEST_F(LoadContactFile, TheSearchFoldsInTheFilesWayAfterALoad) {
    writeFile(crm(), "\u0141UCJA\r\n++++\r\n\u00C9COLE\r\n++++\r\n\u00B5");
    LOADCRMF(h.state, h.ctx);
    // Reads the table and the encoding at each call, so the same lambda serves both loads. The
    // hits are indexes from 0, unlike the record numbers of recordAt, which count from 1.
    auto found = [this](std::string_view term) {
        return h.state.table.matches(term, h.state.contactFileEncoding);
    };
    using Hits = std::vector<std::int32_t>;
    EXPECT_EQ(found("\u0142ucja"), Hits{0});
    EXPECT_EQ(found("\u00E9cole"), Hits{1});
    EXPECT_EQ(found("\u039C"), Hits{2}) << "Unicode folds the micro sign as Greek mu";
    // The literal is broken after \xC9 because a hex escape takes every hex digit that follows,
    // and C is one.
    writeFile(crm(),
              "\xC9"
              "COLE\r\n++++\r\n\xB5");  // Windows-1252
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(found("\u00E9cole"), Hits{0});
    EXPECT_EQ(found("\u00B5"), Hits{1});
    EXPECT_EQ(found("\u039C"), Hits{}) << "Windows-1252 has no mu to fold the micro sign to";
}

TEST_F(LoadContactFile, DoesNotTouchTheCurrentRecordNumber) {
    // 40 is far past the one record loaded and still stays; clampCurrentRecord is what brings a
    // number into range.
    h.state.cfn = 40;
    writeFile(crm(), "A");
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(h.state.cfn, 40);
}

TEST_F(LoadContactFile, SaveThenLoadGivesTheSameTable) {
    // No record has CR, LF or space at its ends, so nothing is lost to trimming. The length 14
    // carries the text past its NUL: six bytes, the NUL, three for the euro sign and two each for
    // U+0081 and U+00FF.
    const Records records = {"Ada Quell\r\nDallas, Texas", "\tTabbed title\t\r\nbody",
                             "Name\r\n\r\nx", std::string("Bytes \0\u20AC\u0081\u00FF", 14),
                             "Last"};
    test::setRecords(h.state, records);
    ASSERT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Written);
    EXPECT_EQ(readFile(crm()), joinRecords(records));
    h.state.table.clear();
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(test::recordsOf(h.state.table), records);
    EXPECT_TRUE(h.box.shown.empty());
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_EQ(h.status.last(), "Records: 5");
}

// crm.txt is there but cannot be read: the load goes on with the seed records in memory and
// this run may not replace the file.
class UnreadableContactFile : public LoadContactFile,
                              public testing::WithParamInterface<const char*> {
protected:
    // Makes crm.txt unreadable the way the parameter names; gives the expected error number.
    int makeUnreadable() {
        if (std::string(GetParam()) == "locked") {
            writeFile(crm(), original);
            // The lock is held past the return, until the test releases it. The check after it is
            // an EXPECT, since a fatal ASSERT needs a function that returns void.
            lock.emplace(crm());
            EXPECT_TRUE(lock->locked());
            return 70;
        }
        fs::create_directory(crm());
        writeFile(crm() / "inside", "x");
        return 75;
    }
    // A directory has no text to read, so it is named "<dir>"; before() gives the same word, and
    // one comparison serves both ways.
    std::string fileNow() const {
        return fs::is_directory(crm()) ? std::string("<dir>") : readFile(crm());
    }
    std::string before() const {
        return std::string(GetParam()) == "locked" ? original : std::string("<dir>");
    }
    const std::string original = "Kept Contact\r\nnotes\r\n++++\r\nSecond";
    // Empty in the directory way, so the tests ask before they release it. As a member of the
    // derived class it goes before the temporary folder does.
    std::optional<HeldLock> lock;
};

TEST_P(UnreadableContactFile, ReportsAndGoesOnWithTheSeedInMemoryOnly) {
    const int error = makeUnreadable();
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(error, "LOADCRMF")});
    EXPECT_EQ(test::recordsOf(h.state.table), kSeedRecords);
    EXPECT_TRUE(h.state.contactFileUnread);
    EXPECT_EQ(h.status.texts, std::vector<std::string>{"Records: 2"});
    EXPECT_TRUE(h.box.shown.empty());
    if (lock) {
        lock->release();
    }
    EXPECT_EQ(fileNow(), before());
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST_P(UnreadableContactFile, LaterWritesAreRefusedWithAMessage) {
    makeUnreadable();
    LOADCRMF(h.state, h.ctx);
    if (lock) {
        lock->release();  // even once the file could be written, this run has not read it
    }
    h.errorReport.reports.clear();

    // Refused differs from Failed: each call shows a box and no error is reported.
    EXPECT_EQ(writeContactFile(h.state, h.ctx, "replacement", "SAVEALL"), ContactWrite::Refused);
    EXPECT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Refused);
    ASSERT_EQ(h.box.shown.size(), 2u);
    for (const auto& b : h.box.shown) {
        EXPECT_EQ(b.text, kUnreadFileMessage);
        EXPECT_EQ(b, (ShownBox{"crm.txt could not be read, so it is not overwritten.", "",
                               BoxButtons::Ok, BoxIcon::None}));
    }
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_EQ(fileNow(), before());
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST_P(UnreadableContactFile, BackupAtExitIsStillWritten) {
    makeUnreadable();
    LOADCRMF(h.state, h.ctx);
    // The refusal covers crm.txt alone: the backup is written from the table in memory, here the
    // seed, into the folder made beforehand.
    fs::create_directory(dir / kBackupFolder);
    SAVEBACK(h.state, h.ctx);
    EXPECT_EQ(h.errorReport.reports.size(), 1u);  // the load's report only
    EXPECT_EQ(readFile(dir / "backup" / "crm_1_03-07-2024_14.05.09.txt"), kSeedText);
}

// The names are compared as text in makeUnreadable and before(); a value other than "locked" is
// taken as the directory way.
INSTANTIATE_TEST_SUITE_P(Ways, UnreadableContactFile, testing::Values("locked", "directory"));

TEST_F(LoadContactFile, ALaterSuccessfulLoadAllowsWritesAgain) {
    writeFile(crm(), "Mine");
    {
        // The lock lives in the inner block only, so the first load fails and the second finds the
        // file free and clears the flag.
        HeldLock lock(crm());
        ASSERT_TRUE(lock.locked());
        LOADCRMF(h.state, h.ctx);
    }
    ASSERT_TRUE(h.state.contactFileUnread);
    LOADCRMF(h.state, h.ctx);
    EXPECT_FALSE(h.state.contactFileUnread);
    EXPECT_EQ(test::recordsOf(h.state.table), Records{"Mine"});
    EXPECT_EQ(writeContactFile(h.state, h.ctx, "Changed", "SAVECFN"), ContactWrite::Written);
    EXPECT_EQ(readFile(crm()), "Changed");
}

TEST_F(LoadContactFile, CancelInTheReportEndsWithCode255) {
    writeFile(crm(), "Mine");
    HeldLock lock(crm());
    ASSERT_TRUE(lock.locked());
    // Answering the error report with Cancel gives exit code 255; the test looks at the code
    // alone, not at the table.
    h.errorReport.answerCancel = true;
    LOADCRMF(h.state, h.ctx);
    EXPECT_EQ(h.exitCode, 255);
}

TEST_F(LoadContactFile, MissingWorkingFolderReportsTheReadAndTheSeedWrite) {
    CoreHarness missing(dir / "gone");
    LOADCRMF(missing.state, missing.ctx);
    // Two reports of 76: one for the read, one for writing the seed. Unlike a locked file, a
    // missing one does not set the unread flag.
    EXPECT_EQ(missing.errorReport.reports,
              (std::vector<std::string>{runtimeErrorText(76, "LOADCRMF"),
                                        runtimeErrorText(76, "LOADCRMF")}));
    EXPECT_EQ(test::recordsOf(missing.state.table), kSeedRecords);
    EXPECT_FALSE(missing.state.contactFileUnread);
    EXPECT_EQ(missing.status.last(), "Records: 2");
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(LoadContactFile, FailedSeedWriteIsReportedAndLeavesTheFile) {
    writeFile(crm(), "  ");
    {
        // The limit holds for the load only. A file of two spaces counts as blank, so the load
        // tries to write the seed, and 8 bytes are too few; the checks then find the two spaces
        // still there and nothing beside crm.txt.
        FileSizeLimit limit(8);  // the seed text is longer
        ASSERT_TRUE(limit.ok());
        LOADCRMF(h.state, h.ctx);
    }
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(61, "LOADCRMF")});
    EXPECT_EQ(test::recordsOf(h.state.table), kSeedRecords);
    EXPECT_FALSE(h.state.contactFileUnread);
    EXPECT_EQ(readFile(crm()), "  ");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// A blank crm.txt that another program fills between the load's read and its seed write (the
// moment the write takes the file's lock) is left as that program wrote it, with no report;
// the next save then sees the outside change and asks before it replaces it.
TEST_F(LoadContactFile, ABlankFileFilledBeforeTheSeedWriteIsLeftAlone) {
    const std::string filled = "Filled meanwhile\r\n++++\r\nby another program";
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no crm.txt
        bool reload;                      // a later load of the run (else the first)
    };
    const Case cases[] = {
        {"no file, first load", std::nullopt, false},
        {"empty file, first load", "", false},
        {"spaces only, a reload", "   ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        CoreHarness hc(caseDir.path());
        const fs::path file = caseDir / "crm.txt";
        if (c.reload) {
            writeFile(file, "Earlier");
            LOADCRMF(hc.state, hc.ctx);
        }
        if (c.file) {
            writeFile(file, *c.file);
        } else {
            fs::remove(file);
        }
        bool filledBy = false;
        {
            ScopedFileStepHook hook([&](FileStep step, const fs::path& target) {
                // Acts at the moment the seed write takes the lock on this file, after the load
                // has judged it blank. The flag is set first, so the text is written once only,
                // and it shows afterwards that the lock step was reached.
                if (step == FileStep::Lock && target == file && !filledBy) {
                    filledBy = true;
                    writeFile(file, filled);
                }
                return 0;
            });
            LOADCRMF(hc.state, hc.ctx);
        }
        EXPECT_TRUE(filledBy) << "the seed write took no lock";
        EXPECT_EQ(readFile(file), filled) << "the other program's text was overwritten";
        EXPECT_TRUE(hc.errorReport.reports.empty());
        // No to the question gives Declined, which is neither Refused nor Failed, and the file
        // keeps the other program's text.
        hc.box.answers = {BoxAnswer::No};
        EXPECT_EQ(saveRecordTable(hc.state, hc.ctx, "SAVECFN"), ContactWrite::Declined);
        EXPECT_EQ(boxTexts(hc.box), std::vector<std::string>{std::string(kChangedFileQuestion)});
        EXPECT_EQ(readFile(file), filled);
    }
}

class WriteContactFile : public LoadContactFile {};

TEST_F(WriteContactFile, WritesTheTextAsItIs) {
    // No load comes first: a new state is not marked unread, so writing is allowed. The second
    // write then replaces the first one's text without a question.
    EXPECT_EQ(writeContactFile(h.state, h.ctx, "A\r\n++++\r\nB", "SAVEALL"), ContactWrite::Written);
    EXPECT_EQ(readFile(crm()), "A\r\n++++\r\nB");
    test::setRecords(h.state, {"one"});
    EXPECT_EQ(saveRecordTable(h.state, h.ctx, "SAVECFN"), ContactWrite::Written);
    EXPECT_EQ(readFile(crm()), "one");
    EXPECT_TRUE(h.errorReport.reports.empty());
    EXPECT_TRUE(h.box.shown.empty());
}

TEST_F(WriteContactFile, FailedWriteKeepsTheOldFileAndIsReported) {
    const std::string old = "Old\r\n++++\r\nFile";
    writeFile(crm(), old);
    LOADCRMF(h.state, h.ctx);
    // 2000 records of 100 bytes with 1999 delimiters of 8 bytes make 215,992 bytes, well over the
    // limit of 32,768.
    test::assignRecords(h.state, 2000, std::string(100, 'x'));
    ContactWrite saved = ContactWrite::Written;
    {
        FileSizeLimit limit(32 * 1024);
        ASSERT_TRUE(limit.ok());
        saved = saveRecordTable(h.state, h.ctx, "SAVECFN");
    }
    EXPECT_EQ(saved, ContactWrite::Failed);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(61, "SAVECFN")});
    EXPECT_EQ(readFile(crm()), old);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// A large text goes to a Windows-1252 file a piece at a time, several pieces converted at
// once: characters of two and three bytes across the pieces' edges come out as the text
// converted whole, and one the code page cannot hold, wherever it stands, leaves the old file
// and is reported.
TEST_F(WriteContactFile, ALargeTextInWindows1252ConvertsAcrossItsPieces) {
    const size_t mib = size_t{1} << 20;
    // The byte \xE9 alone is no UTF-8, so this load sets the state to Windows-1252 for the writes
    // below.
    writeFile(crm(), "Old \xE9");
    LOADCRMF(h.state, h.ctx);
    ASSERT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);
    auto textWith = [mib](const std::string& character) {
        std::string text;
        for (int k = 1; k <= 12; ++k) {
            // Fills up to one byte short of k MiB. For the euro sign, round 1 gives mib - 1
            // letters and a text of mib + 2 bytes, so round 2 adds mib - 3 letters and the next
            // sign starts at 2 * mib - 1. The letter changes each round, so pieces put in the
            // wrong order would show.
            text += std::string(k * mib - text.size() - 1, static_cast<char>('a' + k));
            text += character;  // its first byte just before a whole number of MiB
        }
        return text;
    };
    for (const char* character : {"\u00FC", "\u20AC", "\u0160"}) {
        SCOPED_TRACE(character);
        const std::string text = textWith(character);
        ASSERT_EQ(writeContactFile(h.state, h.ctx, text, "SAVEALL"), ContactWrite::Written);
        const std::optional<std::string> expected = utf8ToWindows1252(text);
        ASSERT_TRUE(expected.has_value());
        EXPECT_TRUE(readFile(crm()) == *expected);
    }
    const std::string before = readFile(crm());
    // The offsets are bytes: 0 puts the character before all others, and 2 * mib - 1 lays its two
    // bytes on either side of an edge.
    for (const size_t at : {size_t{0}, 2 * mib - 1, 9 * mib}) {
        SCOPED_TRACE(at);
        std::string text = textWith("\u00FC");
        text.insert(at, "\u0141");
        EXPECT_EQ(writeContactFile(h.state, h.ctx, text, "SAVEALL"), ContactWrite::Failed);
        EXPECT_TRUE(readFile(crm()) == before);
    }
    EXPECT_EQ(h.errorReport.reports,
              std::vector<std::string>(3, runtimeErrorText(err::kInternalError, "SAVEALL")));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

// Bytes that are no UTF-8 (continuation bytes without a lead byte) are no text a Windows-1252
// file can hold, at the text's very start as anywhere else: the write fails and the old file
// stays, rather than the bytes being left out of the file.
TEST_F(WriteContactFile, BytesThatAreNoUtf8AreNeverLeftOutOfAWindows1252File) {
    writeFile(crm(), "Old \xE9");
    LOADCRMF(h.state, h.ctx);
    ASSERT_EQ(h.state.contactFileEncoding, TextEncoding::Windows1252);
    const std::string large(3 * (size_t{1} << 20), 'a');
    // The first literal is broken because \x80abc would be read as one hex escape. The other two
    // put the stray byte before 3 MiB of letters and between two such runs, so it is met in a
    // small text, at the start of a large one and far inside.
    for (const std::string& text : {std::string("\x80\x80"
                                                "abc"),
                                    "\x80" + large, large + "\x80" + large}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(writeContactFile(h.state, h.ctx, text, "SAVEALL"), ContactWrite::Failed);
        EXPECT_TRUE(readFile(crm()) == "Old \xE9");
    }
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST_F(WriteContactFile, LockedFileIsReportedAndKept) {
    writeFile(crm(), "Old");
    HeldLock lock(crm());
    ASSERT_TRUE(lock.locked());
    // No load has failed here, so the write is tried and comes back as Failed with report 70, not
    // as Refused.
    EXPECT_EQ(writeContactFile(h.state, h.ctx, "New", "SAVEALL"), ContactWrite::Failed);
    EXPECT_EQ(h.errorReport.reports, std::vector<std::string>{runtimeErrorText(70, "SAVEALL")});
    lock.release();
    EXPECT_EQ(readFile(crm()), "Old");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"crm.txt"});
}

TEST(RecordAccess, OutsideTheTableIsReportedAndGivesNothing) {
    TempDir dir;
    CoreHarness h(dir.path());
    test::setRecords(h.state, {"one", "two", "three"});
    // Record numbers run from 1 to the count, so 0 and 4 are the nearest outside. The lowest value
    // is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int and the minus is
    // applied only afterwards.
    for (const std::int32_t n : {0, -1, 4, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(n);
        h.errorReport.reports.clear();
        EXPECT_EQ(recordAt(h.state, h.ctx, n, "DISPLAYC"), "");
        EXPECT_FALSE(storeRecord(h.state, h.ctx, n, "new", "SAVECFN"));
        // Each call gives a report of its own, number 9 under the name it was passed.
        EXPECT_EQ(h.errorReport.reports,
                  (std::vector<std::string>{runtimeErrorText(9, "DISPLAYC"),
                                            runtimeErrorText(9, "SAVECFN")}));
        EXPECT_EQ(test::recordsOf(h.state.table), (Records{"one", "two", "three"}));
    }
}

TEST(RecordAccess, InsideTheTable) {
    TempDir dir;
    CoreHarness h(dir.path());
    test::setRecords(h.state, {"one", "two", "three"});
    EXPECT_EQ(recordAt(h.state, h.ctx, 1, "X"), "one");
    EXPECT_EQ(recordAt(h.state, h.ctx, 3, "X"), "three");
    EXPECT_TRUE(storeRecord(h.state, h.ctx, 2, "TWO", "X"));
    EXPECT_EQ(test::recordsOf(h.state.table), (Records{"one", "TWO", "three"}));
    EXPECT_TRUE(h.errorReport.reports.empty());
}

TEST(RecordAccess, ClampCurrentRecord) {
    struct Case {
        std::int32_t cfn;
        size_t count;
        std::int32_t clamped;
    };
    // Numbers past the end go to the last record and those below 1 to the first. An empty table
    // gives 1, not 0, so 7 of 0 becomes 1 although there is no record 1.
    const Case cases[] = {
        {1, 3, 1},  {3, 3, 3},          {4, 3, 3}, {0, 3, 1},
        {-5, 3, 1}, {2147483647, 3, 3}, {7, 0, 1}, {2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cfn << " of " << c.count);
        ProgramState state;
        test::assignRecords(state, c.count, "r");
        state.cfn = c.cfn;
        clampCurrentRecord(state);
        EXPECT_EQ(state.cfn, c.clamped);
    }
}

}  // namespace
}  // namespace tw::test
