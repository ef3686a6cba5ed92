#pragma once
// Three-way merge of record sequences: what two versions of crm.txt changed against the version
// both started from, record by record. Records are compared by their exact text (as a load reads it
// back: without CR, LF and spaces at its ends); the base is known by a hash per record alone, so a
// running window need not keep a second copy of the file.
//
// The rules, per record of the base and per place between two base records:
// - changed, added or deleted on one side only: that side's change is taken;
// - the same change on both sides: taken once;
// - changed differently on both sides: both versions kept, ours first, next to each other;
// - changed on one side and deleted on the other: the changed version is kept;
// - deleted on one side and unchanged on the other: deleted (not brought back);
// - records added at the same place on both sides: both kept (a record added by both, once).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record_keys.h"

namespace tw {

// The hash of a record's text as the file holds it (without CR, LF and spaces at its ends,
// which a load takes off).
RecordHash recordHash(std::string_view record);

// The hash of a record's title (of its text as the file holds it), which pairs a changed
// record with the one it was.
RecordHash recordTitleHash(std::string_view record);

// The keys of `count` records in order (record(i) gives record i); large tables are hashed on
// several threads.
RecordKeys recordKeys(std::size_t count,
                      const std::function<std::string_view(std::size_t)>& record);
// The keys of the records in `records`.
RecordKeys recordKeys(std::span<const std::string_view> records);

// Pairs (index in a, index in b) of records that stay the same from a to b, both indexes
// rising: a common subsequence as long as a diff finds it (the longest one where the sequences
// differ in few places).
std::vector<std::pair<std::size_t, std::size_t>> matchRecords(std::span<const RecordHash> a,
                                                              std::span<const RecordHash> b);

enum class MergeSide : std::uint8_t { Ours, Theirs };

inline constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

// One record of the merged sequence: record `index` of `side`. `ours` is the record of ours it
// stands in the place of (the same record, or theirs' change of it), kNoRecord for one ours
// did not have there.
struct MergedRecord {
    MergeSide side = MergeSide::Ours;
    std::size_t index = 0;
    std::size_t ours = kNoRecord;
    friend bool operator==(const MergedRecord&, const MergedRecord&) = default;
};

// What the merge did, for the status line.
struct MergeCounts {
    std::size_t taken = 0;        // records changed, added or deleted by theirs alone, taken
    std::size_t keptBoth = 0;     // records changed differently on both sides: both kept
    std::size_t keptChanged = 0;  // records changed on one side, deleted on the other: kept
    std::size_t same = 0;         // records changed, added or deleted alike on both sides
    friend bool operator==(const MergeCounts&, const MergeCounts&) = default;
};

struct MergeResult {
    std::vector<MergedRecord> records;
    MergeCounts counts;
};

// Merges ours and theirs against the base (its records' keys).
MergeResult mergeRecords(const RecordKeys& base, std::span<const std::string_view> ours,
                         std::span<const std::string_view> theirs);

// Merges two versions without a base: the records both have (in the same order) stay once, and
// every other record of either version is kept, in its place.
MergeResult mergeWithoutBase(std::span<const std::string_view> ours,
                             std::span<const std::string_view> theirs);

// The position in `merged` of the record that stands where ours' record `oursIndex` stood, or,
// when theirs deleted it, of the next one after it (the last record when none follows; kNoRecord
// for an empty result).
std::size_t mergedPositionOf(const std::vector<MergedRecord>& merged, std::size_t oursIndex);

}  // namespace tw
