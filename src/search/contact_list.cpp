#include "search/contact_list.h"

#include <string>
#include <utility>
#include <vector>

#include "common/case_folding.h"
#include "common/local_time.h"
#include "common/parallel.h"

namespace tw {

namespace {
// Adds the row of record `i`: a record read from the file is lent to the row, which reads its
// title when it is shown; a changed one's title is copied (the table may drop it at the next
// change).
void addTitle(ListRows& rows, const RecordTable& table, size_t i) {
    const auto position = static_cast<std::int32_t>(i + 1);
    if (table.isChanged(i)) {
        rows.add(table.title(i), position);
    } else {
        rows.addBorrowed(table.record(i), position);
    }
}

// Records per thread below which filling the rows in parallel gains nothing.
constexpr std::size_t kRowsPerWorker = 16384;
}  // namespace

// Lists every record, storing each one back without its leading and trailing spaces.
void DISPLAYC(ProgramState& state, ContactListPort& list) {
    RecordTable& table = state.table;
    const std::size_t count = table.count();
    ListRows rows;
    // Room for the rows New appends later, so appending one never moves the whole list.
    rows.reserve(count + count / 16 + 16);
    rows.resize(count);
    // The records read from the file stay where they are; the rows keep that text and find a
    // title when it is shown, so the fill reads no record's text. Slices of the table are done
    // on a few threads; each trims and sets rows of its own.
    rows.keep(table.builtText());
    const std::size_t workers = threadsFor(count, kRowsPerWorker, 8);
    std::vector<std::vector<std::size_t>> changed(workers);  // per slice, in order
    runInParallel(workers, [&](std::size_t w) {
        const std::size_t to = count * (w + 1) / workers;
        for (std::size_t i = count * w / workers; i < to; ++i) {
            table.trimSpaces(i);
            if (table.isChanged(i)) {
                changed[w].push_back(i);
            } else {
                rows.setBorrowed(i, table.record(i), static_cast<std::int32_t>(i + 1));
            }
        }
    });
    // The changed records' titles are copied into the rows' blocks, one after another.
    for (const std::vector<std::size_t>& slice : changed) {
        for (const std::size_t i : slice) {
            rows.set(i, table.title(i), static_cast<std::int32_t>(i + 1));
        }
    }
    list.replaceRows(std::move(rows));
}

// Lists the records holding the search term, selects and focuses the first row and shows the
// match count with the term in the first column's header.
void SEARCH(ProgramState& state, ContactListPort& list) {
    // The header shows the term as typed, taken before the selection handler can run.
    const std::string typed = state.searchTerm;
    const RecordTable& table = state.table;
    const std::vector<std::int32_t> hits = table.matches(typed, state.contactFileEncoding);
    ListRows rows;
    rows.reserve(hits.size());
    rows.keep(table.builtText());
    for (const std::int32_t hit : hits) {
        addTitle(rows, table, static_cast<size_t>(hit));
    }
    const auto matches = static_cast<std::int64_t>(rows.size());
    list.replaceRows(std::move(rows));
    list.setRowState(0, kRowSelected, kRowSelected);
    LISTVIEW(list, 0, kRowFocused, kRowFocused);
    list.setHeaderText("Matches: " + numberText(matches) + "   \"" + typed + "\"");
}

bool searchFindsRecord(ProgramState& state, std::string_view term) {
    return !state.table.matches(term, state.contactFileEncoding, 1).empty();
}

// Sets the state bits `mask` of one row of the contact list to those of `stateBits`.
void LISTVIEW(ContactListPort& list, int row, unsigned stateBits, unsigned mask) {
    list.setRowState(row, stateBits, mask);
}

}  // namespace tw
