#include "search/contact_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/program_state.h"
#include "support/fake_widgets.h"

namespace tw {
namespace {

using test::FakeList;

const std::vector<std::string> kSeedRecords = {"Ada Quell\r\nDallas, Texas",
                                               "Tobin Marsh\r\nPapua New Guinea"};

struct Row {
    std::string title;
    std::int32_t position;
};

std::vector<Row> rowsOf(const FakeList& list) {
    std::vector<Row> rows;
    for (const auto& r : list.rows) {
        rows.push_back({r.title, r.position});
    }
    return rows;
}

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
        {"accented capitals match small letters (cp1252)",
         {"Paris\r\n\xE9"
          "cole normale",
          "Rome"},
         "\xC9"
         "COLE",
         {{"Paris", 1}},
         "Matches: 1   \"\xC9"
         "COLE\""},
        {"accented small letters match capitals (cp1252)",
         {"\xC9"
          "COLE \x8A\x8C\x8E\x9F"},
         "\xE9"
         "cole \x9A\x9C\x9E\xFF",
         {{"\xC9"
           "COLE \x8A\x8C\x8E\x9F",
           1}},
         "Matches: 1   \"\xE9"
         "cole \x9A\x9C\x9E\xFF\""},
        {"multiplication and division signs are not a case pair",
         {"\xF7"},
         "\xD7",
         {},
         "Matches: 0   \"\xD7\""},
        {"term longer than every record", {"Ada", "Bo"}, "adam", {}, "Matches: 0   \"adam\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState state;
        state.records = c.records;
        state.searchTerm = c.term;
        FakeList list;
        SEARCH(state, list);
        expectRows(list, c.rows);
        EXPECT_EQ(list.header, c.header);
        EXPECT_EQ(state.records, c.records) << "SEARCH must not change the table";
        EXPECT_EQ(state.searchTerm, c.term);
    }
}

TEST(Search, SelectsThenFocusesTheFirstRowAndTheSelectionSeesItsRecordNumber) {
    ProgramState state;
    state.records = kSeedRecords;
    state.searchTerm = "guinea";
    FakeList list;
    std::vector<std::int32_t> selectedRecords;
    list.onSelected = [&](int row) { selectedRecords.push_back(list.rowPosition(row)); };

    SEARCH(state, list);

    // The list reports both the selection and the focus change; each sees record 2.
    ASSERT_FALSE(selectedRecords.empty());
    for (std::int32_t record : selectedRecords) {
        EXPECT_EQ(record, 2);
    }
    ASSERT_EQ(list.stateCalls.size(), 2u);
    EXPECT_EQ(list.stateCalls[0].index, 0);
    EXPECT_EQ(list.stateCalls[0].state, kRowSelected);
    EXPECT_EQ(list.stateCalls[0].mask, kRowSelected);
    EXPECT_EQ(list.stateCalls[1].index, 0);
    EXPECT_EQ(list.stateCalls[1].state, kRowFocused);
    EXPECT_EQ(list.stateCalls[1].mask, kRowFocused);
    EXPECT_EQ(list.rows[0].state, kRowSelected | kRowFocused);
    EXPECT_EQ(list.fills, 1);
}

TEST(Search, NoMatchEmptiesTheListAndSelectsNothing) {
    ProgramState state;
    state.records = kSeedRecords;
    state.searchTerm = "Texas";
    FakeList list;
    int selections = 0;
    list.onSelected = [&](int) { ++selections; };
    SEARCH(state, list);
    ASSERT_EQ(list.rowCount(), 1);

    state.searchTerm = "nowhere";
    selections = 0;
    SEARCH(state, list);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(selections, 0);
    EXPECT_EQ(list.header, "Matches: 0   \"nowhere\"");
}

TEST(Search, LeavesSpacesOfRecordsAlone) {
    ProgramState state;
    state.records = {" Ada Quell "};
    state.searchTerm = "ada";
    FakeList list;
    SEARCH(state, list);
    expectRows(list, {{" Ada Quell ", 1}});
    EXPECT_EQ(state.records[0], " Ada Quell ");
}

TEST(RecordMatches, FindsTheTermWhereverItStands) {
    struct Case {
        std::string record;
        std::string loweredTerm;
        bool matches;
    };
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
        {"TEXAS", "TEXAS", false},  // the term must be lowered by the caller
        {std::string(1, '\0') + "a", "a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("record \"" + c.record + "\", term \"" + c.loweredTerm + "\"");
        EXPECT_EQ(recordMatches(c.record, c.loweredTerm), c.matches);
    }
}

TEST(RecordMatches, FindsTheTermAtEveryPlaceOfALongRecord) {
    const std::string filler(80, '.');
    for (const std::string term : {"ab", "texas", "\xE9t\xE9 \xFF", "papua new guinea xyz"}) {
        std::string capitals = term;
        for (char& c : capitals) {
            c = c == '\xFF' ? '\x9F' : c == '\xE9' ? '\xC9' : (c >= 'a' && c <= 'z') ? c - 32 : c;
        }
        std::string nearMiss = term;
        nearMiss.back() = '#';
        for (size_t at = 0; at + term.size() <= filler.size(); ++at) {
            SCOPED_TRACE("term \"" + term + "\" at " + std::to_string(at));
            std::string record = filler;
            record.replace(at, term.size(), capitals);
            EXPECT_TRUE(recordMatches(record, term));
            record = filler;
            record.replace(at, nearMiss.size(), nearMiss);
            EXPECT_FALSE(recordMatches(record, term));
        }
    }
}

TEST(RecordMatches, AgreesWithLowerCasingBothTexts) {
    // Records and terms over a few letters with their capitals, so that false starts, overlaps
    // and case mixes are frequent; checked against a plain lowered copy and find.
    const std::string alphabet = "aAbB\xE9\xC9 ";
    std::mt19937 random(12345);
    auto text = [&](size_t length) {
        std::string t;
        for (size_t i = 0; i < length; ++i) {
            t.push_back(alphabet[random() % alphabet.size()]);
        }
        return t;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string record = text(random() % 70);
        const std::string term = lowered(text(1 + random() % 4));
        const bool expected = !record.empty() && lowered(record).find(term) != std::string::npos;
        ASSERT_EQ(recordMatches(record, term), expected)
            << "record \"" << record << "\", term \"" << term << "\"";
    }
}

TEST(Displayc, ListsEveryRecordAndTrimsOnlySpacesInTheTable) {
    ProgramState state;
    state.records = {" Ada Quell ",   "\tTabbed\t", "   ",        "Name\r\n\r\nx",
                     "Bo  \r\nbody ", "\r\nLead",   "Tobin Marsh"};
    FakeList list;
    list.header = "Matches: 1   \"TEXAS\"";  // as a previous search left it

    DISPLAYC(state, list);

    const std::vector<std::string> trimmed = {
        "Ada Quell", "\tTabbed\t", "", "Name\r\n\r\nx", "Bo  \r\nbody", "\r\nLead", "Tobin Marsh"};
    EXPECT_EQ(state.records, trimmed);
    expectRows(list, {{"Ada Quell", 1},
                      {"\tTabbed\t", 2},
                      {"", 3},
                      {"Name", 4},
                      {"Bo  ", 5},
                      {"", 6},
                      {"Tobin Marsh", 7}});
    EXPECT_EQ(list.header, "Matches: 1   \"TEXAS\"");
    EXPECT_TRUE(list.stateCalls.empty());
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(list.fills, 1);
}

TEST(Displayc, EmptyTableGivesAnEmptyList) {
    ProgramState state;
    FakeList list;
    list.rows.push_back({"stale", 9, 0});
    DISPLAYC(state, list);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(Listview, SetsTheGivenBitsOfOneRow) {
    FakeList list;
    list.rows = {{"a", 1, 0}, {"b", 2, kRowSelected}};
    LISTVIEW(list, 1, kRowFocused, kRowFocused);
    EXPECT_EQ(list.rows[1].state, kRowSelected | kRowFocused);
    LISTVIEW(list, 1, 0, kRowSelected);
    EXPECT_EQ(list.rows[1].state, kRowFocused);
    EXPECT_EQ(list.rows[0].state, 0u);
}

}  // namespace
}  // namespace tw
