#pragma once
// The program's entry procedure.

namespace tw::ui {

// PBMAIN: builds and shows the main window with the real sound, boxes and clock, runs the
// event loop until the window has closed and returns the exit code 0. Needs a QApplication.
int PBMAIN();

}  // namespace tw::ui
