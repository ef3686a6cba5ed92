#pragma once
// Merging another version of crm.txt into the record table: the base a running window keeps
// (what crm.txt held when it was last read or written), and the merge itself, after which the
// table holds the result and CFN stays on its contact.

#include <optional>
#include <span>
#include <string_view>

#include "common/core_context.h"
#include "store/contact_version.h"
#include "store/program_state.h"
#include "store/record_merge.h"

namespace tw {

// The status line's name for the version of crm.txt that another program wrote.
inline constexpr std::string_view kOutsideVersionName = "the other program's crm.txt";

// Takes what the record table holds as what crm.txt holds (after a load or a write of it).
void noteContactFileRecords(ProgramState& state);

// Merges `theirs` into `ours` (the records the table is to hold) against `base` (nullptr: no
// base known, every record of both kept) and makes the result the record table, CFN on the
// record of its contact. In a Windows-1252 crm.txt a taken record that the code page cannot
// hold needs the question of settleContactEncoding; nothing (and nothing changed) when it is
// answered No. The table the result replaces goes to `replaced` when one is given.
std::optional<MergeCounts> mergeIntoTable(ProgramState& state, CoreContext& ctx,
                                          std::span<const std::string_view> ours,
                                          const RecordKeys* base, const ContactVersion& theirs,
                                          std::optional<RecordTable>* replaced = nullptr);

// The Merge answer to the outside-change question: the outside version's `bytes` merged into
// `ours` against what this run last read or wrote; the result is the table, and
// ProgramState::mergeNote says what was done. False when nothing may be written (the encoding
// question answered No). A blank outside version (which a load would seed) gives nothing. The
// table the result replaces goes to `replaced` when one is given.
bool mergeOutsideVersion(ProgramState& state, CoreContext& ctx,
                         std::span<const std::string_view> ours, std::string_view bytes,
                         std::optional<RecordTable>* replaced = nullptr);

}  // namespace tw
