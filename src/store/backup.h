#pragma once
// Numbered, time-stamped backup copies of the record table written at every exit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/core_context.h"
#include "common/program_state.h"

namespace tw {

inline constexpr const char* kBackupFolder = "backup";

// "crm_<number>_<MM-DD-YYYY>_<hh.mm.ss>.txt" from the date and time texts.
std::string backupFileName(std::int32_t number, const std::string& dateText,
                           const std::string& timeText);

// Writes the joined text to backup/crm_N_date_time.txt with the next backup number; a backup
// already there under that name is never replaced: the next free number is taken instead.
void SAVEBACK(ProgramState& state, CoreContext& ctx);

// Writes `bytes` to a new file backup/<prefix><MM-DD-YYYY>_<hh.mm.ss>.txt ("_2", "_3" ... before
// ".txt" when the name is taken). Returns "backup/<name>", or "" after reporting a failure for
// `procedure`.
std::string keepCopy(CoreContext& ctx, std::string_view prefix, std::string_view bytes,
                     std::string_view procedure);

// Creates the backup folder when it is missing; reports error 75 when something else is in
// its place (start-up then goes on without it).
void ensureBackupFolder(CoreContext& ctx);

}  // namespace tw
