#pragma once
// What a core procedure reaches outside the program state: the window's message boxes and
// status line, the runtime-error report, the clock, and the folders it works in.

#include <filesystem>

#include "common/local_time.h"
#include "common/ports.h"
#include "common/runtime_error.h"

namespace tw {

struct CoreContext {
    MessageBoxPort& messageBox;
    StatusPort& status;
    RuntimeErrors& errors;
    Clock& clock;
    // Folder holding crm.txt, searchterms.txt and backup/ (the working directory: empty path).
    std::filesystem::path workDir;
    // Full path of the program's own executable (symlinks resolved); the settings file lies
    // beside it.
    std::filesystem::path executablePath;
    // Whole-file writes flush to disk before replacing (benchmarks may turn this off).
    bool syncWrites = true;
    // The user's configuration folder, where the settings go when the executable's folder
    // cannot take them (an installed program); empty: always beside the executable.
    std::filesystem::path userConfigDir = {};

    std::filesystem::path dataFile(const char* name) const { return workDir / name; }
};

}  // namespace tw
