/*
 * Runs SEARCH and DISPLAYC on tables of known records and compares the rows, header and state
 * calls that reach a fake list. Both take a `ProgramState`: the records come from its table, the
 * term of a search from `searchTerm`, and `contactFileEncoding` decides how letters are folded
 * before they are compared. Single-record matching is checked against written cases and plain
 * searches over lowered text, and the rows' title storage against ordinary strings and vectors.
 * Random data uses fixed seeds, so a failure can be repeated. Record numbers in rows start at 1,
 * table indexes at 0.
 */
#include "search/contact_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/case_folding.h"
#include "common/text_encoding.h"
#include "store/program_state.h"
#include "support/fake_widgets.h"
#include "support/keeping_list.h"
#include "support/record_text.h"

using tw::test::recordMatches;

namespace tw {
namespace {

using test::FakeList;
using test::KeepingList;

// The first line of a record, up to CR LF, is what a row shows as its title. The second lines
// matter because a search looks through the whole record.
const std::vector<std::string> kSeedRecords = {"Ada Quell\r\nDallas, Texas",
                                               "Tobin Marsh\r\nPapua New Guinea"};

// `position` is the record's number in the table, not the row's place in the list: a search that
// finds only the second record gives one row with position 2.
struct Row {
    std::string title;
    std::int32_t position;
};

// Leaves out the row's state bits, which the selection test checks separately.
std::vector<Row> rowsOf(const FakeList& list) {
    std::vector<Row> rows;
    for (const auto& r : list.rows) {
        rows.push_back({r.title, r.position});
    }
    return rows;
}

// The ASSERT on the sizes keeps the loop from indexing past a shorter list. It leaves this helper
// only, so the calling test goes on with its next checks.
void expectRows(const FakeList& list, const std::vector<Row>& expected) {
    const std::vector<Row> actual = rowsOf(list);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].position, expected[i].position);
    }
}

struct FilterCase {
    const char* name;
    std::vector<std::string> records;
    std::string term;
    std::vector<Row> rows;
    std::string header;
};

TEST(Search, ListsMatchingRecordsWithTheirNumbersAndTheMatchLine) {
    // An empty record is not listed even for an empty term, but it still takes a number, which is
    // why "Tobin Marsh" gets 3 there. The signs U+00D7 and U+00F7 lie 0x20 apart, just like the
    // Latin-1 capitals and small letters around them, so folding by that offset alone would pair
    // them wrongly. U+00FF is the reverse case: its capital is U+0178, far outside the offset.
    const std::vector<FilterCase> cases = {
        {"upper-case term matches body",
         kSeedRecords,
         "TEXAS",
         {{"Ada Quell", 1}},
         "Matches: 1   \"TEXAS\""},
        {"second record keeps its own number",
         kSeedRecords,
         "guinea",
         {{"Tobin Marsh", 2}},
         "Matches: 1   \"guinea\""},
        {"term in a title", kSeedRecords, "marsh", {{"Tobin Marsh", 2}}, "Matches: 1   \"marsh\""},
        {"empty term lists every non-empty record",
         {"Ada Quell\r\nDallas, Texas", "", "Tobin Marsh\r\nPapua New Guinea"},
         "",
         {{"Ada Quell", 1}, {"Tobin Marsh", 3}},
         "Matches: 2   \"\""},
        {"no match", kSeedRecords, "zebra", {}, "Matches: 0   \"zebra\""},
        {"trailing space of the term must be in the record",
         kSeedRecords,
         "texas ",
         {},
         "Matches: 0   \"texas \""},
        {"spaces count like any character",
         {"Texas Ranger", "Texas"},
         "texas ",
         {{"Texas Ranger", 1}},
         "Matches: 1   \"texas \""},
        {"matches across a line break",
         kSeedRecords,
         "quell\r\ndal",
         {{"Ada Quell", 1}},
         "Matches: 1   \"quell\r\ndal\""},
        {"every match in table order, number in column 2",
         {"x", "Ada", "y", "ada", "z", "ADA"},
         "aDa",
         {{"Ada", 2}, {"ada", 4}, {"ADA", 6}},
         "Matches: 3   \"aDa\""},
        {"accented capitals match small letters",
         {"Paris\r\n\u00E9cole normale", "Rome"},
         "\u00C9COLE",
         {{"Paris", 1}},
         "Matches: 1   \"\u00C9COLE\""},
        {"accented small letters match capitals",
         {"\u00C9COLE \u0160\u0152\u017D\u0178"},
         "\u00E9cole \u0161\u0153\u017E\u00FF",
         {{"\u00C9COLE \u0160\u0152\u017D\u0178", 1}},
         "Matches: 1   \"\u00E9cole \u0161\u0153\u017E\u00FF\""},
        {"multiplication and division signs are not a case pair",
         {"\u00F7"},
         "\u00D7",
         {},
         "Matches: 0   \"\u00D7\""},
        {"term longer than every record", {"Ada", "Bo"}, "adam", {}, "Matches: 0   \"adam\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state and list for each row, so neither a header nor folded text from the row
        // before can help it pass.
        ProgramState state;
        test::setRecords(state, c.records);
        state.searchTerm = c.term;
        FakeList list;
        SEARCH(state, list);
        expectRows(list, c.rows);
        EXPECT_EQ(list.header, c.header);
        // Searching leaves outer spaces in the records, whereas DISPLAYC trims them in the table;
        // this check keeps the two apart.
        EXPECT_EQ(test::recordsOf(state.table), c.records) << "SEARCH must not change the table";
        EXPECT_EQ(state.searchTerm, c.term);
    }
}

TEST(Search, SelectsThenFocusesTheFirstRowAndTheSelectionSeesItsRecordNumber) {
    ProgramState state;
    test::setRecords(state, kSeedRecords);
    state.searchTerm = "guinea";
    FakeList list;
    std::vector<std::int32_t> selectedRecords;
    // The callback runs while SEARCH is still at work, so asking for the row's position there
    // proves that the rows have their numbers before the first one is selected.
    list.onSelected = [&](int row) { selectedRecords.push_back(list.rowPosition(row)); };

    SEARCH(state, list);

    // The list reports both the selection and the focus change; each sees record 2.
    ASSERT_FALSE(selectedRecords.empty());
    for (std::int32_t record : selectedRecords) {
        EXPECT_EQ(record, 2);
    }
    // Exactly two calls, selection first and focus second. The mask names the bits a call may
    // change, so the focus call leaves the selected bit standing and the row ends with both.
    ASSERT_EQ(list.stateCalls.size(), 2u);
    EXPECT_EQ(list.stateCalls[0].index, 0);
    EXPECT_EQ(list.stateCalls[0].state, kRowSelected);
    EXPECT_EQ(list.stateCalls[0].mask, kRowSelected);
    EXPECT_EQ(list.stateCalls[1].index, 0);
    EXPECT_EQ(list.stateCalls[1].state, kRowFocused);
    EXPECT_EQ(list.stateCalls[1].mask, kRowFocused);
    EXPECT_EQ(list.rows[0].state, kRowSelected | kRowFocused);
    // The rows must arrive in one fill, not in several.
    EXPECT_EQ(list.fills, 1);
}

TEST(Search, NoMatchEmptiesTheListAndSelectsNothing) {
    ProgramState state;
    test::setRecords(state, kSeedRecords);
    state.searchTerm = "Texas";
    FakeList list;
    int selections = 0;
    list.onSelected = [&](int) { ++selections; };
    SEARCH(state, list);
    // The list must hold a row at this point; otherwise the empty list after the second search
    // would prove nothing.
    ASSERT_EQ(list.rowCount(), 1);

    state.searchTerm = "nowhere";
    // The first search has already raised the counter, so it starts again from zero for the search
    // without a match.
    selections = 0;
    SEARCH(state, list);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(list.header, "Matches: 0   \"nowhere\"");
}

// The title is shown with its outer spaces and the table keeps them.
TEST(Search, LeavesSpacesOfRecordsAlone) {
    ProgramState state;
    test::setRecords(state, {" Ada Quell "});
    state.searchTerm = "ada";
    FakeList list;
    SEARCH(state, list);
    expectRows(list, {{" Ada Quell ", 1}});
    EXPECT_EQ(state.table.record(0), " Ada Quell ");
}

// The same records and terms are read under two encodings, and only the folding differs. Under
// UTF-8 the micro sign and the Greek capital mu fold to the same letter, so U+039C finds record 5;
// under Windows-1252 it finds nothing. Folding maps one character to one character, so sharp s
// never equals "ss", and accents are kept: the Greek name is found with its accent and missed
// without it.
TEST(Search, NonAsciiTermsMatchAsTheFilesEncodingFoldsThem) {
    struct Case {
        const char* name;
        TextEncoding encoding;  // of crm.txt
        std::string term;
        std::vector<Row> rows;
    };
    // The numbers at the line ends are the positions the cases expect, so a new record belongs at
    // the end.
    const std::vector<std::string> records = {
        "\u0141ucja D\u0105browska",                                                        // 1
        "\u0410\u043B\u0435\u043A\u0441\u0435\u0439 \u041F\u0435\u0442\u0440\u043E\u0432",  // 2
        "\u738B\u82B3",                                                                     // 3
        "\u0391\u03B8\u03AE\u03BD\u03B1",                                                   // 4
        "M\u00FCller\r\n5 \u00B5m, \u0160koda",                                             // 5
        "Stra\u00DFe",                                                                      // 6
    };
    const Case cases[] = {
        {"Polish", TextEncoding::Utf8, "\u0142ucja", {{records[0], 1}}},
        {"Polish capitals", TextEncoding::Utf8, "D\u0104BROWSKA", {{records[0], 1}}},
        {"Cyrillic",
         TextEncoding::Utf8,
         "\u0430\u043B\u0435\u043A\u0441\u0435\u0439",
         {{"\u0410\u043B\u0435\u043A\u0441\u0435\u0439 \u041F\u0435\u0442\u0440\u043E\u0432", 2}}},
        {"CJK", TextEncoding::Utf8, "\u738B", {{records[2], 3}}},
        {"Greek: the accent counts", TextEncoding::Utf8, "\u0391\u0398\u0397\u039D\u0391", {}},
        {"Greek with the accent",
         TextEncoding::Utf8,
         "\u0391\u0398\u0389\u039D\u0391",
         {{records[3], 4}}},
        {"micro sign folds to mu", TextEncoding::Utf8, "\u039C", {{"M\u00FCller", 5}}},
        {"sharp s is not ss", TextEncoding::Utf8, "STRASSE", {}},
        {"Windows-1252: Latin-1 capitals",
         TextEncoding::Windows1252,
         "M\u00DCLLER",
         {{"M\u00FCller", 5}}},
        {"Windows-1252: S caron", TextEncoding::Windows1252, "\u0161KODA", {{"M\u00FCller", 5}}},
        {"Windows-1252: micro sign stays itself", TextEncoding::Windows1252, "\u039C", {}},
        {"Windows-1252: L with stroke has no case pair",
         TextEncoding::Windows1252,
         "\u0142ucja",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState state;
        test::setRecords(state, records);
        // Has to be set before SEARCH, which takes the folding rule from here.
        state.contactFileEncoding = c.encoding;
        state.searchTerm = c.term;
        FakeList list;
        SEARCH(state, list);
        expectRows(list, c.rows);
        // The header repeats the term as typed, not its folded form.
        EXPECT_EQ(list.header,
                  "Matches: " + std::to_string(c.rows.size()) + "   \"" + c.term + "\"");
    }
}

TEST(RecordMatches, FindsTheTermWhereverItStands) {
    struct Case {
        std::string record;
        std::string term;
        bool matches;
    };
    // An empty record matches nothing, not even the empty term, while any other record matches the
    // empty term. For "aaab" and "aab" the comparison from index 0 fails at the third letter, and
    // the match starts at index 1: a search that resumed after the failed letter would miss it. A
    // zero byte is an ordinary character and does not end the record.
    const std::vector<Case> cases = {
        {"", "", false},
        {"", "a", false},
        {"x", "", true},
        {"abc", "abc", true},
        {"ABC", "abc", true},
        {"xxABC", "abc", true},
        {"abcxx", "abc", true},
        {"ab", "abc", false},
        {"aab", "ab", true},      // a false start right before the match
        {"aaab", "aab", true},    // overlapping false start
        {"aXAb", "ab", true},     // first variant fails, the other case matches later
        {"AXab", "ab", true},     // the other way round
        {"abAB", "bab", true},    // the match mixes small and capital letters
        {"xyzab", "abc", false},  // a candidate too close to the end
        {"Texas", "texas ", false},
        {"texas", "TEXAS", true},  // the term is folded as well
        {std::string(1, '\0') + "a", "a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("record \"" + c.record + "\", term \"" + c.term + "\"");
        // These texts are plain ASCII, so both encodings have to agree on each of them.
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
            EXPECT_EQ(recordMatches(c.record, c.term, encoding), c.matches);
        }
    }
}

TEST(RecordMatches, FindsTheTermAtEveryPlaceOfALongRecord) {
    struct Term {
        std::string small;
        std::string capitals;
    };
    // `small` and `capitals` of a term have the same length in bytes, which the loop below relies
    // on: it places the capitals and then looks for both forms.
    const Term terms[] = {
        {"ab", "AB"},
        {"texas", "TEXAS"},
        {"\u00E9t\u00E9 \u00FF", "\u00C9T\u00C9 \u0178"},
        {"papua new guinea xyz", "PAPUA NEW GUINEA XYZ"},
        {"\u0142ucja", "\u0141UCJA"},
    };
    // No term contains a dot, so the filler can neither start nor complete a match.
    const std::string filler(80, '.');
    for (const Term& term : terms) {
        // The term with its last character replaced.
        std::string nearMiss = term.small;
        // Cutting at a character boundary matters for the term ending in U+00FF: it has 8 bytes,
        // byte 7 lies inside that last character, and the cut goes back to 6. A plain cut at 7
        // would leave half a character behind.
        nearMiss.resize(utf8CutPoint(nearMiss, nearMiss.size() - 1));
        nearMiss += '#';
        // Runs up to and including the last place where the term fits, so a two-byte term is tried
        // at 0 to 78. A match touching the very end of the record is the one a search loses most
        // easily.
        for (size_t at = 0; at + term.capitals.size() <= filler.size(); ++at) {
            SCOPED_TRACE("term \"" + term.small + "\" at " + std::to_string(at));
            std::string record = filler;
            // Replaces as many bytes as it puts in, so the record stays 80 bytes long and only the
            // place of the match changes.
            record.replace(at, term.capitals.size(), term.capitals);
            EXPECT_TRUE(recordMatches(record, term.small, TextEncoding::Utf8));
            EXPECT_TRUE(recordMatches(record, term.capitals, TextEncoding::Utf8));
            record = filler;
            // A record that agrees with the term up to its last character must not match, wherever
            // it stands.
            record.replace(at, nearMiss.size(), nearMiss);
            EXPECT_FALSE(recordMatches(record, term.small, TextEncoding::Utf8));
        }
    }
}

TEST(RecordMatches, AgreesWithLowerCasingBothTexts) {
    // Records and terms over a few letters with their capitals, so that false starts, overlaps
    // and case mixes are frequent; checked against a plain lowered copy and find.
    const std::vector<std::string> smalls = {"a", "b", "\u00E9", " "};
    const std::vector<std::string> capitals = {"A", "B", "\u00C9", " "};
    std::mt19937 random(12345);
    // Appends the lowered form to `lowered` while building the mixed one, so the caller must pass
    // an empty string. The reference text thus comes from the choice of letters and not from the
    // folding under test.
    auto text = [&](size_t length, std::string& lowered) {
        std::string t;
        for (size_t i = 0; i < length; ++i) {
            const size_t letter = random() % smalls.size();
            t += (random() % 2 == 0 ? smalls : capitals)[letter];
            lowered += smalls[letter];
        }
        return t;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string loweredRecord;
        std::string loweredTerm;
        // Records have 0 to 69 letters, so empty ones occur; terms have 1 to 4 and are never
        // empty. The record is drawn first in a statement of its own, which keeps the random
        // sequence the same on each run.
        const std::string record = text(random() % 70, loweredRecord);
        const std::string term = text(1 + random() % 4, loweredTerm);
        // A byte search is enough for the reference: in UTF-8 no character's bytes can match
        // starting in the middle of another character.
        const bool expected =
            !record.empty() && loweredRecord.find(loweredTerm) != std::string::npos;
        ASSERT_EQ(recordMatches(record, term, TextEncoding::Utf8), expected)
            << "record \"" << record << "\", term \"" << term << "\"";
    }
}

// A table large enough to be folded in slices on several threads: every record is folded as
// it would be alone, the slices' edges included, and a search over it finds what each record's
// own match says.
TEST(Search, ALargeTableIsFoldedAndSearchedRecordByRecord) {
    // The last piece carries a line break, so a record holding it has its title cut there and a
    // term can run across the break.
    const std::vector<std::string> pieces = {"Quell",
                                             "M\u00DCLLER",
                                             "\u0141ucja",
                                             "\u20AC 5",
                                             "STRA\u00DFE",
                                             "\u0410\u043B\u0435\u043A",
                                             "\xFF",  // no UTF-8: kept as it is
                                             "quELL\r\n\u0160koda"};
    for (const TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::Utf8}) {
        SCOPED_TRACE(encoding == TextEncoding::Utf8 ? "UTF-8" : "Windows-1252");
        ProgramState state;
        state.contactFileEncoding = encoding;
        // Seeded inside the loop, so both encodings get the same records.
        std::mt19937 random(7);
        for (int i = 0; i < 150001; ++i) {
            // The leading number makes each record different and gives the term "7 " its matches,
            // the records whose number ends in 7.
            std::string record = std::to_string(i);
            for (int k = 0; k < 3; ++k) {
                record += ' ';
                record += pieces[random() % pieces.size()];
            }
            state.table.append(record);
        }
        // Every record found by a term of its own piece as the reference search finds it.
        auto expectLikeReference = [&](const char* step) {
            SCOPED_TRACE(step);
            std::vector<std::string> folded;
            folded.reserve(state.table.count());
            for (size_t i = 0; i < state.table.count(); ++i) {
                folded.push_back(foldCase(state.table.record(i), encoding));
            }
            for (const std::string term :
                 {"QUELL", "m\u00fcller", "\u0142UCJA", "\u20AC 5", "strasse", "stra\u00DFe",
                  "\u0430\u043B\u0415\u041A", "\xFF", "quell\r\n\u0160", "edited", "\u00E4\u00F6 q",
                  "inserted \u0161", "appended", "7 "}) {
                std::vector<std::int32_t> expected;
                for (size_t i = 0; i < state.table.count(); ++i) {
                    if (!folded[i].empty() &&
                        folded[i].find(foldCase(term, encoding)) != std::string::npos) {
                        expected.push_back(static_cast<std::int32_t>(i));
                    }
                }
                // `matches` gives table indexes from 0, in table order. A failure leaves the
                // lambda only, so the later steps still run.
                ASSERT_EQ(state.table.matches(term, encoding), expected) << "term " << term;
            }
        };
        expectLikeReference("as appended");
        state.searchTerm = "QUELL\r\n\u0161";
        FakeList list;
        SEARCH(state, list);
        std::vector<Row> expected;
        for (size_t i = 0; i < state.table.count(); ++i) {
            if (recordMatches(state.table.record(i), state.searchTerm, encoding)) {
                const std::string_view record = state.table.record(i);
                // Without a CR LF `find` gives `npos`, and `substr` then takes the whole record as
                // the title.
                expected.push_back({std::string(record.substr(0, record.find("\r\n"))),
                                    static_cast<std::int32_t>(i + 1)});
            }
        }
        // Guards against a comparison of two nearly empty lists. With three pieces drawn from
        // eight, about a third of the records, near 49,500, should match.
        EXPECT_GT(expected.size(), 1000u);
        expectRows(list, expected);

        // Records changed one at a time after the search folded them all: the search finds
        // each change.
        state.table.replace(70000, "EDITED \u00C4\u00D6 " + std::string(100, 'Q'));
        expectLikeReference("edited");
        state.table.replace(70000, "EDITED AGAIN");
        expectLikeReference("edited again");
        // Shifts the index of each record from 5 on by one, so folded text that did not move along
        // would answer for the wrong record. The removal below shifts the later ones back.
        state.table.insert(5, "INSERTED \u0160");
        expectLikeReference("inserted");
        state.table.remove(100000);
        expectLikeReference("erased");
        state.table.append("APPENDED");
        expectLikeReference("appended");
    }
}

// The rows of a fill borrow the titles of the records read from the file: they stay readable
// and unchanged whatever the table does before the next fill (built again, records changed or
// removed), a new title for such a row never writes into the table's text, and the titles of
// changed records are the rows' own.
TEST(ListRows, BorrowedTitlesOutliveEveryChangeOfTheTable) {
    // Both ways of filling a list are run, since each has to keep the titles readable.
    for (const bool searched : {false, true}) {
        SCOPED_TRACE(searched ? "SEARCH" : "DISPLAYC");
        ProgramState state;
        {
            RecordTableBuilder builder(state.table);
            builder.feed("Ada Quell\r\nnote\r\n++++\r\nTobin Marsh\r\n++++\r\nCy Quell");
            builder.finish();
        }
        // Record 1 no longer comes from the text that was fed in, so the fill meets both kinds:
        // rows 0 and 2 borrow their titles, row 1 needs its own.
        state.table.replace(1, "Tobin Changed\r\nnew note");
        KeepingList list;
        if (searched) {
            // The empty term lists all three records, none of them being empty, so both branches
            // must give the same rows.
            state.searchTerm = "";
            SEARCH(state, list);
        } else {
            DISPLAYC(state, list);
        }
        ASSERT_EQ(list.rows.size(), 3u);
        // The table is built again and changed: the rows keep what they showed.
        {
            // Puts new text into the same table while `list` still shows the old rows. A row
            // pointing into text that had been released would be caught by the title checks below.
            RecordTableBuilder builder(state.table);
            builder.feed("Other\r\n++++\r\nRecords");
            builder.finish();
        }
        state.table.replace(0, "Replaced");
        state.table.remove(1);
        EXPECT_EQ(list.rows.title(0), "Ada Quell");
        EXPECT_EQ(list.rows.title(1), "Tobin Changed");
        EXPECT_EQ(list.rows.title(2), "Cy Quell");
        // A shorter title for a borrowed row goes into the rows' own blocks.
        ProgramState other;
        {
            RecordTableBuilder builder(other.table);
            builder.feed("Long title here\r\n++++\r\nB");
            builder.finish();
        }
        KeepingList second;
        DISPLAYC(other, second);
        // "Short" would fit into the 15 bytes of the borrowed title, so writing it in place would
        // look right in the row and damage the record.
        second.setRowTitle(0, "Short");
        EXPECT_EQ(second.rows.title(0), "Short");
        EXPECT_EQ(other.table.record(0), "Long title here") << "the table's text was written to";
        EXPECT_EQ(other.table.title(0), "Long title here");
    }
}

// A table large enough to be listed in slices on several threads, records read from the file
// and records changed since (some with spaces at their ends) mixed: every row shows its own
// record's title and number, and the changed records are stored back trimmed.
TEST(ListRows, AFillInSlicesShowsEveryRecordsTitle) {
    std::string text;
    const std::size_t count = 300001;
    for (std::size_t i = 0; i < count; ++i) {
        // The delimiter goes before each record but the first, so the text neither starts nor ends
        // with one.
        text += (i == 0 ? "" : "\r\n++++\r\n") + ("Name " + std::to_string(i)) + "\r\nnote";
    }
    ProgramState state;
    RecordTableBuilder builder(state.table);
    builder.feed(text);
    builder.finish();
    // Changes records 7, 1008, 2009 and so on, 300 in all, spread over the whole table.
    for (std::size_t i = 7; i < count; i += 1001) {
        // Trimming reaches only the two ends of the record: for 7 the table ends up with "Changed
        // 7 ", a break and "body", and the space before the break stays part of the title.
        state.table.replace(i, "  Changed " + std::to_string(i) + " \r\nbody  ");
    }
    KeepingList list;
    DISPLAYC(state, list);
    ASSERT_EQ(list.rows.size(), count);
    std::size_t wrong = 0;
    // Stops after five wrong rows, since a general failure would otherwise report hundreds of
    // thousands.
    for (std::size_t i = 0; i < count && wrong < 5; ++i) {
        // The test for `i >= 7` comes first because `i - 7` is unsigned and would wrap to a huge
        // number for smaller `i`.
        const bool changed = i >= 7 && (i - 7) % 1001 == 0;
        const std::string title =
            changed ? "Changed " + std::to_string(i) + " " : "Name " + std::to_string(i);
        // The stored record is compared for changed records only, as these are the ones DISPLAYC
        // has to trim.
        if (list.rows.title(i) != title ||
            list.rows.position(i) != static_cast<std::int32_t>(i + 1) ||
            (changed && state.table.record(i) != title + "\r\nbody")) {
            ADD_FAILURE() << "row " << i << ": " << list.rows.title(i);
            ++wrong;
        }
    }
}

// The rows of a fill keep their titles in one buffer: after any mix of appends, inserts,
// deletions and new titles (shorter, longer, empty, beyond ASCII) each row still shows its
// own title and number, as a plain list of rows would.
TEST(ListRows, EditsKeepEveryRowsOwnTitle) {
    std::mt19937 random(11);
    const std::vector<std::string> titles = {"",
                                             "A",
                                             "Ada Quell",
                                             "M\u00FCller",
                                             "x",
                                             "a longer title than the others by far",
                                             std::string(300, 'z')};
    ListRows rows = {{"first", 1}, {"second", 2}};
    // `plain` is the model: each operation on `rows` is repeated on it, and any difference is a
    // failure.
    std::vector<ListRow> plain = {{"first", 1}, {"second", 2}};
    for (int step = 0; step < 3000; ++step) {
        const std::string& title = titles[random() % titles.size()];
        const auto position = static_cast<std::int32_t>(random() % 1000);
        // `at` can equal the size, which is a valid place to insert but not a row; the other cases
        // check for it and skip the step.
        const size_t at = plain.empty() ? 0 : random() % (plain.size() + 1);
        switch (random() % 5) {
            case 0:
                rows.add(title, position);
                plain.push_back({title, position});
                break;
            case 1:
                // At `at == size` this appends, as the vector's insert does.
                rows.insert(at, title, position);
                plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), {title, position});
                break;
            case 2:
                if (at < plain.size()) {
                    rows.erase(at);
                    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 3:
                if (at < plain.size()) {
                    rows.setTitle(at, title);
                    plain[at].title = title;
                }
                break;
            default:
                if (at < plain.size()) {
                    rows.setPosition(at, position);
                    plain[at].position = position;
                }
                break;
        }
        ASSERT_EQ(rows.size(), plain.size()) << "step " << step;
    }
    // `ListRows` takes an index past the end as an append. The same insert on a vector would be
    // undefined, so the model uses `push_back`.
    rows.insert(plain.size() + 5, "past the end", 7);  // appended
    plain.push_back({"past the end", 7});
    // Titles that fill blocks, and titles larger than a quarter block, which get their own.
    for (int i = 0; i < 12; ++i) {
        // Each title repeats a letter of its own, from a to l, so a row showing another row's text
        // is noticed even where the lengths agree.
        const std::string big(i % 3 == 0 ? 300000 : 200000, static_cast<char>('a' + i));
        rows.add(big, i);
        plain.push_back({big, i});
    }
    // The 13 rows just added guarantee that index 1 exists, even if the random steps had emptied
    // the list. One title grows to 400,000 bytes here and the last one shrinks from 200,000 to 11.
    rows.setTitle(1, std::string(400000, '#'));
    plain[1].title = std::string(400000, '#');
    rows.setTitle(plain.size() - 1, "short again");
    plain.back().title = "short again";
    ASSERT_EQ(rows.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        // EXPECT_TRUE instead of EXPECT_EQ keeps titles of several hundred thousand bytes out of
        // the failure message.
        EXPECT_TRUE(rows.title(i) == plain[i].title) << "row " << i;
        EXPECT_EQ(rows.position(i), plain[i].position) << "row " << i;
    }
}

// A row lent a record shows that record's title, however the record's first line ends, and
// the start of its title read on its own (as the list draws it) is the start of that title:
// the same as for a row given a copy of the title.
TEST(ListRows, ARowLentARecordShowsItsTitleAsACopiedOneWould) {
    const std::string longLine(5000, 'L');
    // Besides the odd line endings, several records put the first break at byte 4095, 4096 or
    // 4097, and one has no break in 5000 bytes. A scan that works through the text in pieces goes
    // wrong most easily at such edges, for instance with CR at the end of one piece and LF at the
    // start of the next.
    const std::string records[] = {
        "Ada Quell\r\nnote",
        "LF alone\nnote\r\nmore",
        "lone\rCR inside\r\nnote",
        "ends in CR\r",
        "CR then CR LF\r\r\nnote",
        "single line",
        "",
        "\r\nstarts with a break",
        std::string(4096, 'x') + "\r\nbreak right after byte 4096",
        std::string(4095, 'y') + "\r\nCR at byte 4095",
        std::string(4097, 'z') + "\nLF at byte 4097",
        longLine + "\r\n" + longLine,
        longLine,
    };
    // Includes lengths beyond the title, up to SIZE_MAX, which must give the whole title; adding
    // an offset to SIZE_MAX would wrap around.
    const std::size_t sizes[] = {0, 1, 5, 4094, 4095, 4096, 4097, 4098, 6000, SIZE_MAX};
    for (const std::string& record : records) {
        SCOPED_TRACE(record.substr(0, 30));
        // A separate copy to compare with at the end, because the lent row points into `record`
        // itself.
        const std::string original = record;
        const std::string_view title = recordTitle(record);
        ListRows lent;
        // The row is given the whole record and has to find the end of the title by itself, while
        // `copied` gets the title already cut. `record` has to outlive `lent`.
        lent.addBorrowed(record, 4);
        ListRows copied;
        copied.add(title, 4);
        ASSERT_EQ(lent.title(0), title);
        EXPECT_EQ(lent.position(0), 4);
        for (const std::size_t bytes : sizes) {
            EXPECT_EQ(lent.titleStart(0, bytes), title.substr(0, bytes)) << bytes;
            EXPECT_EQ(copied.titleStart(0, bytes), title.substr(0, bytes)) << bytes;
        }
        // A new title replaces the lent record's in the rows' own blocks.
        lent.setTitle(0, "renamed");
        EXPECT_EQ(lent.title(0), "renamed");
        // Shows that reading the start follows the new title as well and does not still look into
        // the lent record.
        EXPECT_EQ(lent.titleStart(0, 3), "ren");
        EXPECT_EQ(record, original) << "the record was written to";
    }
}

TEST(Displayc, ListsEveryRecordAndTrimsOnlySpacesInTheTable) {
    ProgramState state;
    // Trimming removes spaces at the two ends of a record and nothing else: tabs and line breaks
    // stay, and so do the spaces after "Bo", which stand before a break. The record of three
    // spaces becomes empty but keeps its row and number, whereas SEARCH would leave it out.
    test::setRecords(state, {" Ada Quell ", "\tTabbed\t", "   ", "Name\r\n\r\nx", "Bo  \r\nbody ",
                             "\r\nLead", "Tobin Marsh"});
    FakeList list;
    list.header = "Matches: 1   \"TEXAS\"";  // as a previous search left it

    DISPLAYC(state, list);

    const std::vector<std::string> trimmed = {
        "Ada Quell", "\tTabbed\t", "", "Name\r\n\r\nx", "Bo  \r\nbody", "\r\nLead", "Tobin Marsh"};
    EXPECT_EQ(test::recordsOf(state.table), trimmed);
    expectRows(list, {{"Ada Quell", 1},
                      {"\tTabbed\t", 2},
                      {"", 3},
                      {"Name", 4},
                      {"Bo  ", 5},
                      {"", 6},
                      {"Tobin Marsh", 7}});
    // DISPLAYC does not touch the header, so the text of the previous search stays.
    EXPECT_EQ(list.header, "Matches: 1   \"TEXAS\"");
    // No row is selected or focused after this fill, in contrast to SEARCH, which does both to the
    // first row.
    EXPECT_TRUE(list.stateCalls.empty());
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(list.fills, 1);
}

TEST(Displayc, EmptyTableGivesAnEmptyList) {
    ProgramState state;
    FakeList list;
    // With a row already in the list, an empty result proves that DISPLAYC clears old rows even
    // when it has none to add.
    list.rows.push_back({"stale", 9, 0});
    DISPLAYC(state, list);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(Listview, SetsTheGivenBitsOfOneRow) {
    FakeList list;
    // Row 1 starts selected, so the next call shows that a bit outside the mask is kept.
    list.rows = {{"a", 1, 0}, {"b", 2, kRowSelected}};
    LISTVIEW(list, 1, kRowFocused, kRowFocused);
    EXPECT_EQ(list.rows[1].state, kRowSelected | kRowFocused);
    // State 0 under the mask `kRowSelected` clears that bit: row 1 goes from selected and focused
    // to focused alone, and row 0 stays at 0 throughout.
    LISTVIEW(list, 1, 0, kRowSelected);
    EXPECT_EQ(list.rows[1].state, kRowFocused);
    EXPECT_EQ(list.rows[0].state, 0u);
}

}  // namespace
}  // namespace tw
