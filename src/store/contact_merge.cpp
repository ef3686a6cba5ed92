/*
 * Combines two versions of the records against the keys noted at the last load or save, and puts
 * the result in the record table. mergeOutsideVersion parses the other version's bytes, hashes the
 * noted base and hands both to mergeIntoTable, which settles the encoding before it changes the
 * table. Writing crm.txt is left to the caller, and the base stays as it was until the records are
 * noted again.
 */
#include "store/contact_merge.h"

#include <string>
#include <utility>
#include <vector>

#include "store/contact_store.h"

namespace tw {

void noteContactFileRecords(ProgramState& state) {
    state.contactFileRecords.note(state.table);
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
    // CFN counts from 1 and merged positions from 0: with CFN 3, index 2 of `ours` is looked up,
    // and if it lands at position 4, CFN becomes 5.
    const std::size_t current =
        state.cfn >= 1 && static_cast<std::size_t>(state.cfn) <= ours.size()
            ? mergedPositionOf(merged.records, static_cast<std::size_t>(state.cfn) - 1)
            : kNoRecord;
    // Built apart from state.table, because `ours` may view that table's own text (saveRecordTable
    // passes such views) and must stay readable until each record is copied.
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
    // Without a position found, CFN keeps its old number, which may now lie past the end: 9 in a
    // table of 6 becomes 6.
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
    const RecordKeys base = state.contactFileRecords.keys();
    const std::optional<MergeCounts> counts =
        mergeIntoTable(state, ctx, ours, &base, theirs, replaced);
    if (!counts) {
        return false;
    }
    state.mergeNote = mergeStatusText(kOutsideVersionName, *counts, false);
    return true;
}

}  // namespace tw
