#pragma once
// The case-folded copy of the record table that the search runs on: folded once when the table
// is loaded and again for each record that changes, never per search.

#include <cstddef>
#include <string>
#include <vector>

#include "common/program_state.h"

namespace tw {

// Folds every record afresh (after a load, or when crm.txt's encoding changes).
void refoldAllRecords(ProgramState& state);

// Folds record `index` (0-based) afresh after it changed, or was inserted or appended.
void refoldRecord(ProgramState& state, std::size_t index);

// Drops the folded form of record `index` (0-based) once the record itself is erased.
void eraseFoldedRecord(ProgramState& state, std::size_t index);

// The folded records, in step with the records; a table filled without folding (one record
// per entry assigned directly) is folded whole first.
const FoldedRecords& foldedRecords(ProgramState& state);

}  // namespace tw
