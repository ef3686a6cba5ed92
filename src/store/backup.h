#pragma once
// Numbered, time-stamped backup copies of the record table written at every exit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/core_context.h"
#include "store/program_state.h"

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

// As keepCopy, into `folder` (created when missing) instead of backup/. Returns the copy's
// full path, or "" after reporting a failure for `procedure`.
std::string keepCopyIn(const std::filesystem::path& folder, CoreContext& ctx,
                       std::string_view prefix, std::string_view bytes, std::string_view procedure);

// Writes the in-memory (UTF-8) `text` with keepCopy, in crm.txt's encoding when that can hold
// every character of it and as UTF-8 otherwise, so the copy reads like the other files.
std::string keepTextCopy(const ProgramState& state, CoreContext& ctx, std::string_view prefix,
                         std::string_view text, std::string_view procedure);
// The same bytes as keepTextCopy, written with keepCopyIn into `folder`.
std::string keepTextCopyIn(const std::filesystem::path& folder, const ProgramState& state,
                           CoreContext& ctx, std::string_view prefix, std::string_view text,
                           std::string_view procedure);

// The backup number after `number`: one more, or 1 again past the largest (and for a number
// below 1 that a hand-edited settings file gave).
std::int32_t nextBackupNumber(std::int32_t number);

// Removes what writes killed part-way left behind (see removeStaleTemporaryFiles) in the
// working folder, the backup folder and the settings file's folder. Runs at start-up.
void removeStaleWrites(const CoreContext& ctx, const std::filesystem::path& settingsFile);

// Creates the backup folder when it is missing (owner-only when crm.txt is not readable by
// others); reports error 75 when something else is in its place (start-up then goes on).
void ensureBackupFolder(CoreContext& ctx);

}  // namespace tw
