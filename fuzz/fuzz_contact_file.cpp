// The contact-file loader: any bytes split into a record table, whole or in pieces of any
// size, the same way; every record trimmed; and a table whose records are non-empty, hold no
// "++++" and have no CR, LF or space at their ends is the same table after a save and a load.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "store/contact_file.h"
#include "support/record_text.h"

namespace {

bool isEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}

// True for a record that survives a save and a load unchanged.
bool keepsItsShape(const std::string& r) {
    return !r.empty() && r.find(tw::kDelimiterMark) == std::string::npos && !isEdge(r.front()) &&
           !isEdge(r.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> whole = tw::test::splitRecords(text);
    TW_FUZZ_CHECK(!whole.empty());
    for (const std::string& r : whole) {
        TW_FUZZ_CHECK(r.empty() || (!isEdge(r.front()) && !isEdge(r.back())));
        TW_FUZZ_CHECK(r.find(tw::kDelimiterMark) == std::string::npos);
    }

    // The same bytes in pieces (as a file is read), the piece sizes taken from the input.
    tw::RecordTable pieces = tw::test::tableOf({"left from an earlier load", "and another"});
    tw::RecordTableBuilder splitter(pieces);
    std::size_t at = 0;
    std::size_t step = size > 0 ? (data[0] % 7) + 1 : 1;
    while (at < size) {
        const std::size_t n = std::min(step, size - at);
        splitter.feed(text.substr(at, n));
        at += n;
        step = (step * 5 + 3) % 13 + 1;
    }
    splitter.finish();
    TW_FUZZ_CHECK(tw::test::recordsOf(pieces) == whole);

    // Saving and loading again gives the same table for records of the right shape.
    std::vector<std::string> table;
    for (const std::string& r : whole) {
        if (keepsItsShape(r)) {
            table.push_back(r);
        }
    }
    if (!table.empty()) {
        TW_FUZZ_CHECK(tw::test::splitRecords(tw::test::joinRecords(table)) == table);
    }
    // Whatever the table, its joined text splits back to as many records.
    TW_FUZZ_CHECK(tw::test::splitRecords(tw::test::joinRecords(whole)).size() == whole.size());
    return 0;
}
