#pragma once
// Whether the window can be shown at all, asked before the Qt application exists: without a
// display Qt's start aborts the process with a message about reinstalling.

#include <string>

namespace tw::ui {

// "" when a display is there (or a platform other than X11 is chosen); otherwise the line to
// print on standard error.
std::string displayProblem();

// Closes the connection to the X display that displayProblem() opened and holds open, once the
// application has connected itself (an X server left without clients resets and refuses
// connections for a moment).
void releaseDisplayCheck();

}  // namespace tw::ui
