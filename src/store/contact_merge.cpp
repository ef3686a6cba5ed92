#include "store/contact_merge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "store/contact_store.h"

namespace tw {

namespace {

// Records per thread when the keys are noted on several.
constexpr std::size_t kRecordsPerNotingThread = 1 << 14;

// The start of the first record of the table's built text (nullptr when none is).
const char* firstBuiltRecord(const RecordTable& table) {
    for (std::size_t i = 0; i < table.count(); ++i) {
        if (!table.isChanged(i)) {
            return table.record(i).data();
        }
    }
    return nullptr;
}

}  // namespace

// Keys of records the table holds where they stood at the last noting, in the same built
// text, are taken over; only the others (changed, added, or after a new build all) are
// hashed. Slices of the table are done on a few threads; each finds where its first record
// stood by a search of the offsets, which never fall, and walks on from there.
void noteContactFileRecords(ProgramState& state) {
    const RecordTable& table = state.table;
    const std::size_t count = table.count();
    const RecordKeys& oldKeys = state.contactFileRecords;
    const RecordSpots& old = state.contactFileSpots;
    const std::shared_ptr<const void> text = table.builtText();
    const bool sameText = text != nullptr && old.text.lock() == text &&
                          old.offset.size() == oldKeys.size() && old.size.size() == oldKeys.size();
    constexpr std::uint32_t kNowhere = RecordSpots::kNowhere;

    RecordKeys keys;
    keys.text.resize(count);
    keys.title.resize(count);
    RecordSpots spots;
    spots.text = text;
    spots.base = sameText ? old.base : firstBuiltRecord(table);
    spots.offset.resize(count);
    spots.size.resize(count);
    const char* const base = spots.base;

    const std::size_t pieces = threadsFor(count, kRecordsPerNotingThread, 8);
    // Per slice: the first record noted with a spot (the end of the slice when none is).
    std::vector<std::size_t> firstSpot(pieces);
    runInParallel(pieces, [&](std::size_t piece) {
        const std::size_t from = count * piece / pieces;
        const std::size_t to = count * (piece + 1) / pieces;
        firstSpot[piece] = to;
        std::size_t at = SIZE_MAX;     // where in the old spots to look on from (unset)
        std::uint32_t lastOffset = 0;  // the offset of the slice's last record with a spot
        for (std::size_t i = from; i < to; ++i) {
            const std::string_view record = table.record(i);
            std::uint32_t offset = lastOffset;
            std::uint32_t size = kNowhere;
            if (base != nullptr && !table.isChanged(i) && record.data() >= base &&
                static_cast<std::size_t>(record.data() - base) < kNowhere &&
                record.size() < kNowhere) {
                offset = static_cast<std::uint32_t>(record.data() - base);
                size = static_cast<std::uint32_t>(record.size());
                if (firstSpot[piece] == to) {
                    firstSpot[piece] = i;
                }
                lastOffset = offset;
            }
            spots.offset[i] = offset;
            spots.size[i] = size;
            if (sameText && size != kNowhere) {
                if (at == SIZE_MAX) {
                    at = static_cast<std::size_t>(
                        std::lower_bound(old.offset.begin(), old.offset.end(), offset) -
                        old.offset.begin());
                }
                while (at < old.offset.size() &&
                       (old.offset[at] < offset ||
                        (old.offset[at] == offset && old.size[at] != size))) {
                    ++at;
                }
                if (at < old.offset.size() && old.offset[at] == offset) {
                    keys.text[i] = oldKeys.text[at];
                    keys.title[i] = oldKeys.title[at];
                    ++at;
                    continue;
                }
            }
            keys.text[i] = recordHash(record);
            keys.title[i] = recordTitleHash(record);
        }
    });
    // The records before a slice's first spot take the offset of the spot before them.
    std::uint32_t carried = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t from = count * piece / pieces;
        const std::size_t to = count * (piece + 1) / pieces;
        for (std::size_t i = from; i < firstSpot[piece]; ++i) {
            spots.offset[i] = carried;
        }
        if (to > from) {
            carried = spots.offset[to - 1];
        }
    }
    state.contactFileRecords = std::move(keys);
    state.contactFileSpots = std::move(spots);
}

std::optional<MergeCounts> mergeIntoTable(ProgramState& state, CoreContext& ctx,
                                          std::span<const std::string_view> ours,
                                          const RecordKeys* base, const ContactVersion& theirs,
                                          std::optional<RecordTable>* replaced) {
    const std::vector<std::string_view> theirsViews = recordViews(theirs.records);
    const MergeResult merged = base != nullptr ? mergeRecords(*base, ours, theirsViews)
                                               : mergeWithoutBase(ours, theirsViews);
    // A record of theirs in a Windows-1252 file: the file may have to become UTF-8 first.
    for (const MergedRecord& r : merged.records) {
        if (r.side == MergeSide::Theirs &&
            !settleContactEncoding(state, ctx, theirsViews[r.index])) {
            return std::nullopt;
        }
    }
    const std::size_t current =
        state.cfn >= 1 && static_cast<std::size_t>(state.cfn) <= ours.size()
            ? mergedPositionOf(merged.records, static_cast<std::size_t>(state.cfn) - 1)
            : kNoRecord;
    RecordTable table;
    for (std::string& record : mergedTexts(merged.records, ours, theirsViews)) {
        table.append(std::move(record));
    }
    if (table.empty()) {
        table.append(std::string());  // a table holds at least one record
    }
    if (replaced != nullptr) {
        replaced->emplace(std::exchange(state.table, std::move(table)));
    } else {
        state.table = std::move(table);
    }
    if (current != kNoRecord) {
        state.cfn = static_cast<std::int32_t>(current + 1);
    }
    clampCurrentRecord(state);
    return merged.counts;
}

bool mergeOutsideVersion(ProgramState& state, CoreContext& ctx,
                         std::span<const std::string_view> ours, std::string_view bytes,
                         std::optional<RecordTable>* replaced) {
    const ContactVersion theirs = readContactVersion(bytes, state.contactFileLineEnds);
    if (theirs.blank) {
        return true;  // nothing of its own to take; the command's records are written
    }
    const RecordKeys& base = state.contactFileRecords;
    const std::optional<MergeCounts> counts =
        mergeIntoTable(state, ctx, ours, &base, theirs, replaced);
    if (!counts) {
        return false;
    }
    state.mergeNote = mergeStatusText(kOutsideVersionName, *counts, false);
    return true;
}

}  // namespace tw
