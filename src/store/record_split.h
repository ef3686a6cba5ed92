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

#include "common/unset_allocator.h"

namespace tw {

// Where a record lies in the text, as a std::string_view has it. Trivial to make, so that a
// vector of a million of them is sized without a pass that writes each (the split's threads
// fill it).
class RecordSpan {
public:
    RecordSpan() = default;
    RecordSpan(std::string_view text) : data_(text.data()), size_(text.size()) {}
    operator std::string_view() const { return {data_, size_}; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const char* data_;
    std::size_t size_;
};

using RecordSpans = std::vector<RecordSpan, UnsetAllocator<RecordSpan>>;

// The bytes of text each slice has at least: a text shorter than two slices is split here alone.
inline constexpr std::size_t kRecordSplitSliceBytes = std::size_t{2} << 20;

// The records of `text` as views of it, in order. The vector has room for a sixteenth more
// records besides, so the few appended later move no entry.
RecordSpans splitRecordSpans(std::string_view text);

// The same records, the text cut into slices near `cuts` (ascending offsets into it): each cut
// moves on to the first place after it whose preceding byte is no plus sign, so a run of plus
// signs lies within one slice. Each slice is split on a thread of its own.
RecordSpans splitRecordSpansInSlices(std::string_view text, std::span<const std::size_t> cuts);

}  // namespace tw
