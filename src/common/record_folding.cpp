#include "common/record_folding.h"

#include "common/case_folding.h"

namespace tw {

void refoldAllRecords(ProgramState& state) {
    // As much room as the records have, so a record appended later (New) does not move every
    // folded record.
    state.foldedRecords.reserve(state.records.capacity());
    state.foldedRecords.resize(state.records.size());
    for (std::size_t i = 0; i < state.records.size(); ++i) {
        foldCaseInto(state.foldedRecords[i], state.records[i], state.contactFileEncoding);
    }
}

void refoldRecord(ProgramState& state, std::size_t index) {
    if (state.foldedRecords.size() + 1 == state.records.size() && index < state.records.size()) {
        // A record inserted (or appended) at `index`.
        state.foldedRecords.emplace(state.foldedRecords.begin() +
                                    static_cast<std::ptrdiff_t>(index));
    }
    if (state.foldedRecords.size() != state.records.size() || index >= state.records.size()) {
        refoldAllRecords(state);
        return;
    }
    foldCaseInto(state.foldedRecords[index], state.records[index], state.contactFileEncoding);
}

void eraseFoldedRecord(ProgramState& state, std::size_t index) {
    if (state.foldedRecords.size() == state.records.size() + 1 &&
        index < state.foldedRecords.size()) {
        state.foldedRecords.erase(state.foldedRecords.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        state.foldedRecords.clear();  // out of step: folded whole when next needed
    }
}

const std::vector<std::string>& foldedRecords(ProgramState& state) {
    if (state.foldedRecords.size() != state.records.size()) {
        refoldAllRecords(state);
    }
    return state.foldedRecords;
}

}  // namespace tw
