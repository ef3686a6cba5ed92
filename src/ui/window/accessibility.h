#pragma once
// What assistive technology (a screen reader, through AT-SPI) is told about the program: its
// name, the main window as a frame, and the status line as a status bar whose text is read.

namespace tw::ui {

// Installs, once per process, the accessible interfaces that Qt's defaults get wrong for this
// program: the application is "Tarnwick" (not its reverse-DNS id), the main window a frame
// (not a filler), the status line a status bar that holds its text and tells each new one.
void installAccessibleInterfaces();

}  // namespace tw::ui
