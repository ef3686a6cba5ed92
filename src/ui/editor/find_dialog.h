#pragma once
// The "Search RE" find dialog and the find commands that use it.

#include <QString>
#include <string>

#include "common/ports.h"
#include "store/program_state.h"
#include "ui/editor/editor_widget.h"

class QWidget;

namespace tw::ui {

// Control and command identifiers of the find dialog, and the dialog keys' commands.
namespace finddlg {
inline constexpr int kEnter = 1;  // Enter in the dialog
inline constexpr int kEscape = 2;
inline constexpr int kEdit = 521;
inline constexpr int kOk = 522;
inline constexpr int kCancel = 523;
}  // namespace finddlg

// Shows the "Search RE" dialog and returns when it has closed; Enter/Ok store the edit text
// (cut to 99 characters) as the find term, Escape/Cancel/close box leave it empty. With an
// `owner` the dialog is the transient dialog of the owner's window.
void GETRESEA(ProgramState& state, QWidget* owner = nullptr);

// Shows the find dialog (the transient dialog of the editor's window), then searches the
// editor for the find term in the find direction.
// While a dialog is already open it only brings that dialog to the front, restoring it when it
// is minimized.
void FINDRE(ProgramState& state, EditorWidget& editor, TonePort& tones);

// True while the find dialog is open (the main window's shortcuts are then inactive).
bool findDialogOpen();

// Closes an open find dialog as Cancel does (used before the main window closes). The find
// that opened it then returns without searching.
void closeFindDialog();

// Shows an open find dialog in front, restored when it is minimized, and gives it the keyboard
// when `activate` says so; does nothing when no dialog is open.
void bringFindDialogToFront(bool activate);

// The open find dialog's window, or nullptr.
QWidget* findDialogWindow();

// The find term that an edit text gives: its first 99 UTF-16 characters, one fewer when the
// cut would split a surrogate pair.
std::u16string findTermFromEdit(const QString& editText);

}  // namespace tw::ui
