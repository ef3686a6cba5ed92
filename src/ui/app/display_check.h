#pragma once
// Whether the window can be shown at all, asked before the Qt application exists: without a
// display Qt's start aborts the process with a message about reinstalling.

#include <string>

namespace tw::ui {

// "" when a display is there (or a platform other than X11 is chosen); otherwise the line to
// print on standard error.
std::string displayProblem();

}  // namespace tw::ui
