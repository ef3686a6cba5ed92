#pragma once
// The program's entry procedure.

#include <filesystem>

namespace tw::ui {

// PBMAIN: builds and shows the main window with the real sound, boxes and clock, working in
// `workDir` (empty: the current folder), runs the event loop until the window has closed and
// returns the exit code 0. Needs a QApplication.
int PBMAIN(const std::filesystem::path& workDir = {});

}  // namespace tw::ui
