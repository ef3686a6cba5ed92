#pragma once
// A version of crm.txt that is not the one the record table holds (another program's crm.txt,
// a conflict copy, a backup copy), read into records as a load reads the file, for a merge.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"
#include "store/record_merge.h"
#include "store/record_table.h"

namespace tw {

struct ContactVersion {
    RecordTable records;  // in-memory UTF-8, split and trimmed as a load does
    TextEncoding encoding = TextEncoding::Utf8;
    LineEnds lineEnds = LineEnds::CrLf;
    bool blank = false;  // spaces only: a load would seed it, so it holds no records of its own
};

// The records of a file's `bytes`: decoded (UTF-8 when valid, Windows-1252 otherwise; a mark
// taken off), their line breaks made those of `ends` when given (so the records of a CR LF
// copy compare equal to those of an LF file), split at "++++" and trimmed.
ContactVersion readContactVersion(std::string_view bytes,
                                  std::optional<LineEnds> ends = std::nullopt);

// Views of the records, in order, for the merge (valid while the records stay unchanged).
std::vector<std::string_view> recordViews(const RecordTable& table);
std::vector<std::string_view> recordViews(const std::vector<std::string>& records);

// The texts of the merged records, taken from ours and theirs.
std::vector<std::string> mergedTexts(const std::vector<MergedRecord>& merged,
                                     std::span<const std::string_view> ours,
                                     std::span<const std::string_view> theirs);

// The status line's account of a merge of `name`: "Merged <name>: 3 records taken, 1 kept in
// both versions" (and what else the counts hold); `withoutBase` says that no earlier version
// was found, so every record of both versions was kept.
std::string mergeStatusText(std::string_view name, const MergeCounts& counts, bool withoutBase);

}  // namespace tw
