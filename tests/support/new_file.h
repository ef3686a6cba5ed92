#pragma once
// A whole-file write that never replaces a file already there, as the backups are written.

#include <filesystem>
#include <string_view>

#include "common/file_io.h"

namespace tw::test {

// Writes `bytes` as a new file (the rules of writeWholeFile) that never replaces one already
// there: returns 0, 58 when the name is taken, or another error number.
inline int writeNewFile(const std::filesystem::path& file, std::string_view bytes,
                        bool sync = true) {
    WholeFileWriter writer(file, sync, WriteRules{.keepExisting = true});
    writer.append(bytes);
    return writer.finish();
}

}  // namespace tw::test
