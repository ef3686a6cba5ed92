#pragma once
// Numbered, time-stamped backup copies of the record table written at every exit.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/core_context.h"
#include "common/program_state.h"

namespace tw {

inline constexpr const char* kBackupFolder = "backup";

// "crm_<number>_<MM-DD-YYYY>_<hh.mm.ss>.txt" from the date and time texts.
std::string backupFileName(std::int32_t number, const std::string& dateText,
                           const std::string& timeText);

// Writes the joined text to backup/crm_N_date_time.txt with the next backup number.
void SAVEBACK(ProgramState& state, CoreContext& ctx);

// Creates the backup folder when it is missing; reports error 75 when something else is in
// its place (start-up then goes on without it).
void ensureBackupFolder(CoreContext& ctx);

}  // namespace tw
