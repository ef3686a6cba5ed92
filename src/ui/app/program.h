#pragma once
// The program's entry procedure.

#include <filesystem>
#include <vector>

namespace tw::ui {

class EndSignals;
class MainWindow;

// A signal (`endSignals`) or the session manager's end of the session closes `window` as its
// close box does, asking nothing.
void closeOnSessionEnd(MainWindow& window, EndSignals& endSignals);

// How PBMAIN ends once its window has closed.
enum class ProgramEnd {
    Return,      // returns 0, every object destroyed (for callers that go on)
    ProcessEnd,  // ends the process as endAfterClose does
};

// PBMAIN: builds and shows the main window with the real sound, boxes and clock, working in
// `workDir` (empty: the current folder), runs the event loop until the window has closed (its
// backup and settings written) and returns the exit code (0; 1 after a session end that could
// keep the editor's changed text nowhere), or ends the process with it. Needs a QApplication.
// Once the window is shown, the vCard files `importFiles` are imported (one question).
int PBMAIN(const std::filesystem::path& workDir = {}, ProgramEnd end = ProgramEnd::Return,
           const std::vector<std::filesystem::path>& importFiles = {});

// Ends the process with `code` once the window's close has written and closed every file:
// at once, without destroying the record table, the list or the editor's text piece by piece
// (at a million records that costs more than the backup). While the program owns the clipboard
// it returns instead, so the caller's usual teardown can hand the clipboard's content to a
// clipboard manager.
void endAfterClose(int code);

}  // namespace tw::ui
