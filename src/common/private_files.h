#pragma once
// Files that hold the user's words (the search history, the settings with the find term, the
// backups and kept texts) are kept as private as crm.txt, whatever the umask.

#include "common/core_context.h"
#include "common/file_io.h"

namespace tw {

// The read and write permission bits of crm.txt in the working folder, or -1 when there is
// none.
int contactFileMode(const CoreContext& ctx);

// `rules` made to keep the written file no more open than crm.txt: a new file gets crm.txt's
// permission bits, and an existing one loses those that crm.txt lacks. Without a crm.txt the
// rules stay as they are.
WriteRules privateRules(const CoreContext& ctx, WriteRules rules = {});

// Takes from `file` (when it is this user's) the permission bits that crm.txt lacks, so a file
// left more open by an earlier version or by hand is private from the first start on.
void keepAsPrivateAsContactFile(const CoreContext& ctx, const std::filesystem::path& file);

}  // namespace tw
