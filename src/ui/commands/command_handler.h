#pragma once
// The main window's event handling after start-up: commands from the toolbar and shortcuts,
// Enter and history choices in the search box, and list selection. Each handler runs to its
// end on the UI thread; list selections made inside a handler re-enter rowSelected at once.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "common/core_context.h"
#include "common/ports.h"
#include "search/contact_list_port.h"
#include "search/search_box_port.h"
#include "store/program_state.h"
#include "ui/editor/editor_widget.h"

namespace tw::ui {

// Command identifiers of the toolbar buttons and shortcuts.
namespace cmd {
inline constexpr int kOk = 1;
inline constexpr int kSave = 505;
inline constexpr int kNew = 506;
inline constexpr int kDelete = 507;
inline constexpr int kInsertDelimiter = 509;
inline constexpr int kShowAll = 510;
inline constexpr int kAll = 511;
inline constexpr int kSaveAll = 512;
inline constexpr int kExit = 513;
inline constexpr int kMute = 514;
inline constexpr int kInsertDate = 515;
inline constexpr int kFocusEditor = 516;
inline constexpr int kFindUp = 517;
inline constexpr int kFindDown = 518;
inline constexpr int kFindNext = 519;
}  // namespace cmd

// The procedure name the runtime-error report gives for reads made by the main window's event
// handling.
inline constexpr std::string_view kHandlerProcedure = "DLGPROC";

// What the handler works on; the main window fills it in with its real widgets.
struct CommandTargets {
    ProgramState& state;
    CoreContext& ctx;
    TonePort& tones;
    EditorWidget& editor;
    ContactListPort& list;
    SearchBoxPort& searchBox;
    // The search box's whole edit text (in-memory UTF-8).
    std::function<std::string()> searchEditText;
    // True when the keyboard focus is in the search box's edit field.
    std::function<bool()> focusInSearchBox;
    // Sets the main window's caption.
    std::function<void(const QString&)> setCaption;
    // Ends the main window as its close box does (backup and settings are written there).
    std::function<void()> closeWindow;
    // Undoes the list's last reported change of rows, reporting nothing (empty: nothing).
    std::function<void()> restoreListRows = {};
    // Drops the status note of text kept during the running command, so the command's own
    // warning stays on the line (empty: nothing).
    std::function<void()> dropKeptNote = {};
};

class CommandHandler {
public:
    explicit CommandHandler(CommandTargets targets);

    // A command id from a toolbar button or a shortcut (505..519); other ids do nothing.
    void command(int id);
    // Enter in the main window (IDOK): searches when the caret is in the search box.
    void enterPressed();
    // A history entry was chosen in the search box's list.
    void historyChosen(const std::string& entryText);
    // Row `row` (0-based) of the contact list became selected (by the user or by code).
    void rowSelected(int row);
    // Imports the contacts of vCard files (from the command line, or dropped on the list).
    void importFiles(const std::vector<std::filesystem::path>& files);

private:
    // False when a search for `term` would replace the editor's changed text, which could not
    // be kept.
    bool keepBeforeSearch(std::string_view term);
    // After Save, Delete or Save All (`id`): a merge's note, the conflict copies, and the list
    // and editor shown afresh when the table changed. `written`: crm.txt was written;
    // `success` is the command's own status.
    void showMerges(int id, bool written, std::string_view success);

    CommandTargets targets_;
};

}  // namespace tw::ui
