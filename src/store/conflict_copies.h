#pragma once
// Conflict copies of crm.txt that sync programs leave beside it when both computers changed it
// before they synced (Syncthing, Nextcloud and ownCloud, Dropbox), and MERGECPY, which offers
// to merge each into crm.txt.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/core_context.h"
#include "store/program_state.h"

namespace tw {

// True for the name a sync program gives a conflict copy of crm.txt, numbered variants included:
// "crm.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.txt" (Syncthing), "crm (conflicted copy YYYY-MM-DD
// HHMMSS).txt" (Nextcloud, ownCloud), "crm_conflict-YYYYMMDD-HHMMSS.txt" (newer ownCloud),
// "crm (NAME's conflicted copy YYYY-MM-DD).txt" (Dropbox).
bool isConflictCopyName(std::string_view name);

// The conflict copies of crm.txt in `folder` (regular files only), sorted by name.
std::vector<std::string> findConflictCopies(const std::filesystem::path& folder);

// The versions of crm.txt in `backupFolder` (exit backups and kept outside versions) last
// written before `than`, newest first.
std::vector<std::filesystem::path> copiesBefore(const std::filesystem::path& backupFolder,
                                                std::filesystem::file_time_type than);

// The question asked about the conflict copy `name`.
std::string conflictCopyQuestion(std::string_view name);

// MERGECPY: asks about each conflict copy beside crm.txt not yet answered No in this run
// ("crm.txt has a copy from another computer: <name>. Merge its changes into crm.txt?", Yes the
// default). Yes merges the copy's changes into the record table against the newest backup copy
// older than both versions (without one every record of both is kept), writes crm.txt as every
// save does, moves the copy into backup/ under its own name (never replacing a file there) and
// says on the status line what was done. True when the table changed.
bool MERGECPY(ProgramState& state, CoreContext& ctx);

}  // namespace tw
