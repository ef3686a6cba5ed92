#pragma once
// The record table in the plain form tests compare with: a vector of strings, one a record.
// Splitting and joining here go through the table itself, so they show what it does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/case_folding.h"
#include "common/text_encoding.h"
#include "store/contact_file.h"
#include "store/program_state.h"
#include "store/record_table.h"

namespace tw::test {

using Records = std::vector<std::string>;

// The records of `table`, in order.
inline Records recordsOf(const RecordTable& table) {
    Records records;
    records.reserve(table.count());
    for (std::size_t i = 0; i < table.count(); ++i) {
        records.emplace_back(table.record(i));
    }
    return records;
}

// A table holding exactly `records` (appended one by one, so no split changes them).
inline RecordTable tableOf(const Records& records) {
    RecordTable table;
    for (const std::string& r : records) {
        table.append(r);
    }
    return table;
}

// Makes `records` the state's record table.
inline void setRecords(ProgramState& state, const Records& records) {
    state.table = tableOf(records);
}

// Makes `count` copies of `record` the state's record table.
inline void assignRecords(ProgramState& state, std::size_t count, const std::string& record) {
    setRecords(state, Records(count, record));
}

// The records the builder makes of `text` fed whole.
inline Records splitRecords(std::string_view text) {
    RecordTable table;
    RecordTableBuilder builder(table);
    builder.feed(text);
    builder.finish();
    return recordsOf(table);
}

// The records in order with the delimiter of `ends` between each two (none at either end).
inline std::string joinRecords(const Records& records, LineEnds ends = LineEnds::CrLf) {
    std::string joined;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            joined += recordDelimiter(ends);
        }
        joined += records[i];
    }
    return joined;
}

// The reference search: true when `term` occurs in `record` once both are folded the way of
// `encoding`'s files (an empty record never matches; an empty term matches every other one).
inline bool recordMatches(std::string_view record, std::string_view term, TextEncoding encoding) {
    if (record.empty()) {
        return false;
    }
    return foldCase(record, encoding).find(foldCase(term, encoding)) != std::string::npos;
}

// What the search finds in `table` under `encoding` for a set of probe terms: letters of
// either case in and beyond ASCII, line breaks, and records' own titles. Two tables that
// give the same probes search alike.
inline std::vector<std::vector<std::int32_t>> searchProbes(const RecordTable& table,
                                                           TextEncoding encoding) {
    std::vector<std::string> terms = {"",       "a",      "E",      "\u00FC", "\u00DC",
                                      "\u0142", "\u0141", "\u00C9", "\u00DF", "SS",
                                      "1",      "\r\n",   "\n",     "+",      " "};
    // The titles of at most 40 records spread over the table.
    const std::size_t step = table.count() / 40 + 1;
    for (std::size_t i = 0; i < table.count(); i += step) {
        terms.emplace_back(table.title(i));
    }
    std::vector<std::vector<std::int32_t>> found;
    for (const std::string& term : terms) {
        found.push_back(table.matches(term, encoding));
    }
    return found;
}

}  // namespace tw::test
