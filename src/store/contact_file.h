#pragma once
// The format of crm.txt: records separated by CR LF "++++" CR LF (LF "++++" LF in a file of LF
// line breaks), the joined text written out, and the seed text a blank file receives.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "common/text_encoding.h"
#include "store/record_table.h"

namespace tw {

inline constexpr std::string_view kContactFileName = "crm.txt";
inline constexpr std::string_view kRecordDelimiter = "\r\n++++\r\n";
inline constexpr std::string_view kLfRecordDelimiter = "\n++++\n";
inline constexpr std::string_view kDelimiterMark = "++++";
inline constexpr std::string_view kSeedText =
    "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea";

// The delimiter between two records in a file of `ends`.
constexpr std::string_view recordDelimiter(LineEnds ends) {
    return ends == LineEnds::Lf ? kLfRecordDelimiter : kRecordDelimiter;
}

// The records of `table` in order with the delimiter of `ends` between each two (none at
// either end).
std::string joinedText(const RecordTable& table, LineEnds ends);

// Hands the joined text of `table` (the delimiter of `ends` between each two) to `writer`
// piece by piece, in `encoding`. False (the writer then must not be finished) when
// Windows-1252 cannot hold a record.
bool appendJoinedRecords(WholeFileWriter& writer, const RecordTable& table, TextEncoding encoding,
                         LineEnds ends);

// Hands `text` (in-memory UTF-8) to `writer` piece by piece, in `encoding`. False (the writer
// then must not be finished) when Windows-1252 cannot hold it.
bool appendFileText(WholeFileWriter& writer, std::string_view text, TextEncoding encoding);

// Writes the joined text of `table` as the whole file in `encoding`, the delimiter of `ends`
// between each two (writeWholeFile's rules, and `rules`), without building it in memory first.
// Returns 0 or an error number; a record that Windows-1252 cannot hold writes nothing and gives
// error 51 (callers settle the encoding first).
int writeJoinedRecords(const std::filesystem::path& file, const RecordTable& table,
                       TextEncoding encoding, LineEnds ends, bool sync, WriteRules rules = {});

}  // namespace tw
