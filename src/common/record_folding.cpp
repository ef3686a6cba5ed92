/*
 * Keeps the folded records in step with the record table, with the two sizes as the only test of
 * agreement. The table is changed first and the matching function called after it; an edit that
 * leaves the size alone must go through refoldRecord to be noticed.
 */
#include "common/record_folding.h"

namespace tw {

void refoldAllRecords(ProgramState& state) {
    state.foldedRecords.foldAll(state.records, state.records.capacity(), state.contactFileEncoding);
}

void refoldRecord(ProgramState& state, std::size_t index) {
    // 5 records against 4 folded means one insertion, whose new slot the last line fills; 3
    // against 5 refolds everything.
    if (state.foldedRecords.size() + 1 == state.records.size() && index < state.records.size()) {
        // A record inserted (or appended) at `index`.
        state.foldedRecords.insert(index);
    }
    if (state.foldedRecords.size() != state.records.size() || index >= state.records.size()) {
        refoldAllRecords(state);
        return;
    }
    state.foldedRecords.fold(index, state.records[index], state.contactFileEncoding);
}

void eraseFoldedRecord(ProgramState& state, std::size_t index) {
    if (state.foldedRecords.size() == state.records.size() + 1 &&
        index < state.foldedRecords.size()) {
        state.foldedRecords.erase(index);
    } else {
        state.foldedRecords.clear();  // out of step: folded whole when next needed
    }
}

const FoldedRecords& foldedRecords(ProgramState& state) {
    if (state.foldedRecords.size() != state.records.size()) {
        refoldAllRecords(state);
    }
    return state.foldedRecords;
}

}  // namespace tw
