#pragma once
// The "Search RE" find dialog and the find commands that use it.

#include "common/ports.h"
#include "common/program_state.h"
#include "ui/editor_widget.h"

namespace tw::ui {

// Shows the "Search RE" dialog and returns when it has closed; Enter/Ok store the edit text
// (cut to 99 characters) as the find term, Escape/Cancel/close box leave it empty.
void GETRESEA(ProgramState& state);

// Shows the find dialog, then searches the editor for the find term in the find direction.
// While a dialog is already open it only brings that dialog to the front.
void FINDRE(ProgramState& state, EditorWidget& editor, TonePort& tones);

// True while the find dialog is open (the main window's shortcuts are then inactive).
bool findDialogOpen();

// Closes an open find dialog as Cancel does (used before the main window closes).
void closeFindDialog();

}  // namespace tw::ui
