#pragma once
// The format of crm.txt: records separated by CR LF "++++" CR LF, the joined text, titles and
// the seed text a blank file receives.

#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::string_view kContactFileName = "crm.txt";
inline constexpr std::string_view kRecordDelimiter = "\r\n++++\r\n";
inline constexpr std::string_view kDelimiterMark = "++++";
inline constexpr std::string_view kSeedText =
    "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea";

// Splits text at every "++++" (left to right, no overlap) and removes CR, LF and space from
// both ends of each piece. Always gives at least one record.
std::vector<std::string> splitRecords(std::string_view text);

// The records in order with the delimiter between each two (none at either end).
std::string joinRecords(const std::vector<std::string>& records);

// The part of a record before its first CR LF pair, or all of it.
std::string_view recordTitle(std::string_view record);

// Removes the characters of `set` from both ends of `text`.
std::string_view trimChars(std::string_view text, std::string_view set);

}  // namespace tw
