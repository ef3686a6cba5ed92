// Which imported records are new: one row per way a contact can already be there or not.

#include "import/new_contacts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tw::vcard {
namespace {

// In each row the size of `fresh` plus `alreadyThere` is the number of candidates: a card left out
// is counted whether the table or an earlier card of the same list covers it.
struct SelectionCase {
    const char* name;
    std::vector<std::string> table;
    std::vector<std::string> candidates;
    std::vector<std::string> fresh;
    std::size_t alreadyThere;
};

// The lambda hands out views into `table` rather than copies, so `table` has to outlive the call.
NewContacts select(const std::vector<std::string>& table, std::vector<std::string> candidates) {
    const ExistingRecords existing{
        table.size(), [&table](std::size_t i) -> std::string_view { return table[i]; }};
    return selectNewContacts(existing, std::move(candidates));
}

TEST(NewContacts, LeaveOutWhatIsAlreadyThere) {
    const std::string ada = "Ada Quell\nPhone (work): 1\nE-mail: ada@example.com";
    // Taken together the rows say that a card is there when one record has its exact title and
    // holds all its other lines, in any order and among others. Cards already accepted count as
    // records too: `ada` before its shorter form leaves 1 out, the reverse order leaves out 0.
    const SelectionCase cases[] = {
        {"same record", {"Tobin", ada}, {ada}, {}, 1},
        {"record holds more lines, in another order, CR LF breaks, spaces at the ends",
         {"Ada Quell \r\nE-mail: ada@example.com\r\nDallas, Texas\r\n Phone (work): 1  "},
         {ada},
         {},
         1},
        {"record lacks a line", {"Ada Quell\nPhone (work): 1"}, {ada}, {ada}, 0},
        {"line changed by the user",
         {"Ada Quell\nPhone (work): 2\nE-mail: ada@example.com"},
         {ada},
         {ada},
         0},
        {"other title holds the lines",
         {"Ada Q.\nPhone (work): 1\nE-mail: ada@example.com"},
         {ada},
         {ada},
         0},
        {"title differs in letter case",
         {"ada quell\nPhone (work): 1\nE-mail: ada@example.com"},
         {ada},
         {ada},
         0},
        {"title-only card and a record of that title",
         {"Tobin Marsh\nnotes"},
         {"Tobin Marsh"},
         {},
         1},
        {"same card twice in the file", {"x"}, {ada, "Tobin", ada}, {ada, "Tobin"}, 1},
        {"later card a part of an earlier one",
         {},
         {ada, "Ada Quell\nE-mail: ada@example.com"},
         {ada},
         1},
        {"earlier card a part of a later one: both new",
         {},
         {"Ada Quell\nE-mail: ada@example.com", ada},
         {"Ada Quell\nE-mail: ada@example.com", ada},
         0},
        {"empty table", {}, {ada, "Tobin"}, {ada, "Tobin"}, 0},
        {"nothing to import", {ada}, {}, {}, 0},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NewContacts got = select(c.table, c.candidates);
        EXPECT_EQ(got.records, c.fresh);
        EXPECT_EQ(got.alreadyThere, c.alreadyThere);
    }
}

// A second import of the same file finds every contact there, and keeps its order the first time.
TEST(NewContacts, SecondImportOfManyCardsAddsNone) {
    std::vector<std::string> cards;
    // `i % 500` gives each title to four cards, such as phones 0, 500, 1000 and 1500 for "Contact
    // 0", so a comparison by title alone would drop cards and fail the test.
    for (int i = 0; i < 2000; ++i) {
        cards.push_back("Contact " + std::to_string(i % 500) + "\nPhone: " + std::to_string(i));
    }
    const NewContacts first = select({}, cards);
    EXPECT_EQ(first.records, cards);
    // The first result serves as the table here, as if it had been stored.
    const NewContacts second = select(first.records, cards);
    EXPECT_TRUE(second.records.empty());
    EXPECT_EQ(second.alreadyThere, cards.size());
}

}  // namespace
}  // namespace tw::vcard
