#pragma once
// Splitting the text of crm.txt into its records: at every "++++", found left to right without
// overlap (in a run of plus signs every full four make one delimiter, the rest are text of the
// record that follows, and two delimiters in a row leave an empty record between them); CR, LF
// and space removed from both ends of each record; always at least one record. A large text is
// split in slices, each on a thread of its own.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tw {

// The bytes of text each slice has at least: a text shorter than two slices is split here alone.
inline constexpr std::size_t kRecordSplitSliceBytes = std::size_t{2} << 20;

// The records of `text` as views of it, in order. The vector has room for a sixteenth more
// records besides, so the few appended later move no entry.
std::vector<std::string_view> splitRecordSpans(std::string_view text);

// The same records, the text cut into slices near `cuts` (ascending offsets into it): each cut
// moves on to the first place after it whose preceding byte is no plus sign, so a run of plus
// signs lies within one slice. Each slice is split on a thread of its own.
std::vector<std::string_view> splitRecordSpansInSlices(std::string_view text,
                                                       std::span<const std::size_t> cuts);

}  // namespace tw
