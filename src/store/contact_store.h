#pragma once
// The record table's load from crm.txt, its whole-file save, and record access by number.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/core_context.h"
#include "common/program_state.h"

namespace tw {

// The message shown when a command would replace a crm.txt that could not be read.
inline constexpr std::string_view kUnreadFileMessage =
    "crm.txt could not be read, so it is not overwritten.";

// Reads crm.txt (seeding a blank file), rebuilds the record table, reports empty records with
// "Data Issue:" boxes and shows "Records: " with the count on the status line.
void LOADCRMF(ProgramState& state, CoreContext& ctx);

// True, after showing kUnreadFileMessage, when this run could not read crm.txt and so may not
// replace it.
bool refuseUnreadFile(const ProgramState& state, CoreContext& ctx);

// Whole-file write of `text` to crm.txt on behalf of `procedure`. Refuses (message box, false)
// when this run could not read crm.txt; a failed write is reported (error report, false).
bool writeContactFile(ProgramState& state, CoreContext& ctx, std::string_view text,
                      std::string_view procedure);

// Saves the record table: the joined text written to crm.txt.
bool saveRecordTable(ProgramState& state, CoreContext& ctx, std::string_view procedure);

// Record n (1-based); outside 1..count it reports error 9 for `procedure` and gives "".
std::string recordAt(const ProgramState& state, CoreContext& ctx, std::int32_t n,
                     std::string_view procedure);

// Stores `text` as record n; outside 1..count it reports error 9 and changes nothing.
bool storeRecord(ProgramState& state, CoreContext& ctx, std::int32_t n, std::string text,
                 std::string_view procedure);

// Brings CFN into 1..count (used after every load so the editor can show a real record).
void clampCurrentRecord(ProgramState& state);

}  // namespace tw
