#pragma once
// The Tarnwick main window: search box, contact list, editor, toolbar and status line. It
// builds its controls hidden, runs the start-up procedures, lays itself out, then hands every
// command, Enter, history choice and list selection to the command handler, and writes the
// backup and the settings when it closes.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "common/core_context.h"
#include "common/ports.h"
#include "common/runtime_error.h"
#include "store/program_state.h"
#include "ui/commands/command_handler.h"

namespace tw::ui {

class ContactListView;
class EditorWidget;
class SearchBoxWidget;
class ShortcutFilter;
class StatusLine;
class Toolbar;
class WindowPlacement;

// What the window works with. The program passes the real sound, boxes and clock; tests pass
// fakes and temporary folders.
struct WindowServices {
    // Folder holding crm.txt, searchterms.txt and backup/ (empty: the working directory).
    std::filesystem::path workDir;
    // The program's own executable; the settings file lies beside it.
    std::filesystem::path executablePath;
    TonePort& tones;
    MessageBoxPort& messageBox;
    ErrorReportPort& errorReport;
    Clock& clock;
    // Called with 255 on Cancel in the runtime-error report; empty ends the process at once.
    RuntimeErrors::Terminate terminate = {};
    // Where the settings go when the executable's folder cannot take them (empty: beside it).
    std::filesystem::path userConfigDir = {};
    // Where a session end keeps the editor's changed text when backup/ cannot take it (empty:
    // nowhere else).
    std::filesystem::path userDataDir = {};
};

// Test hooks on the routing to the command handler.
struct RoutingHooks {
    // Sees every command id first; returning true keeps it from the handler.
    std::function<bool(int)> command;
    // Sees every contact-list row selection handed to the handler.
    std::function<void(int)> rowSelected;
};

// Whether the close sequence may show the runtime-error report (not once the display is gone).
enum class CloseReports { Shown, None };

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // Creates the window and its controls, hidden, with the status line's welcome text.
    explicit MainWindow(WindowServices services);
    ~MainWindow() override;

    // Initialises the window, lays it out once, attaches the command handling and shows it.
    void start();

    void setRoutingHooks(RoutingHooks hooks);

    // Imports the contacts of vCard files into crm.txt after one question (the command line's
    // --import, and files dropped on the contact list).
    void importFiles(const std::vector<std::filesystem::path>& files);

    // The close sequence, run once per window whichever way the program ends (close box, Exit,
    // a signal, the session's end, loss of the display): an open find dialog is closed, editor
    // text the user changed is kept in backup/, then the backup copy and the settings are
    // written while the window still exists. Later calls do nothing. When the changed text
    // could not be kept and reports may be shown, the user is asked whether to close and lose
    // it: No returns false, and nothing is closed or written. Without reports the text goes to
    // the user's data folder instead, and standard error says where it was kept, or that it
    // could not be kept.
    bool writeOnClose(CloseReports reports = CloseReports::Shown);
    // Ends the program as the close box does, asking nothing (nobody may be there to answer):
    // the close sequence, then the event loops end with exit code 0, or 1 when the changed text
    // could not be kept anywhere.
    void endSession();

    ProgramState& state() { return state_; }
    SearchBoxWidget& searchBox() const { return *search_; }
    ContactListView& contactList() const { return *list_; }
    EditorWidget& editor() const { return *editor_; }
    Toolbar& toolbar() const { return *toolbar_; }
    StatusLine& statusLine() const { return *status_; }
    WindowPlacement& placement() const { return *placement_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The start-up procedures, run while the window is hidden and nothing is handled yet.
    void initialise();
    // BUILDACC: puts the eleven shortcuts in place for the window.
    void BUILDACC();
    // Creates the command handler and connects the controls to it.
    void attachHandler();
    // The toolbar across the top and the status line across the bottom fit the width.
    void fitBars();

    // Writes the editor's text, changed by the user and about to be replaced or dropped, to
    // backup/unsaved_<date>_<time>.txt; with `tell`, the status line names it once the
    // running command has set its own text. False when the copy could not be written (the
    // failure reported through `ctx`): the text then still counts as changed.
    bool keepUnsavedText(CoreContext& ctx, bool tell);
    // At a session end, when backup/ could not take the changed text: writes the same file to
    // the user's data folder and says on standard error where it went, or that it is lost
    // (false).
    bool keepUnsavedTextElsewhere(CoreContext& ctx);
    // Runs one routed event; the outermost one adds the note of kept text to the status line.
    template <typename Handle>
    void routed(Handle handle);

    // Runs one step; std::bad_alloc ends it with error 7 for `procedure`, reported through
    // `errors` (the window's own when null).
    void withMemory(std::string_view procedure, const std::function<void()>& step,
                    RuntimeErrors* errors = nullptr);

    void routeCommand(int id);
    void routeEnter();
    void routeHistory(const std::string& entryText);
    void routeRow(int row);

    WindowServices services_;
    SearchBoxWidget* search_;
    ContactListView* list_;
    EditorWidget* editor_;
    Toolbar* toolbar_;
    StatusLine* status_;
    WindowPlacement* placement_;
    RuntimeErrors errors_;
    CoreContext ctx_;
    ProgramState state_;
    std::unique_ptr<ShortcutFilter> shortcuts_;
    std::optional<CommandHandler> handler_;
    RoutingHooks hooks_;
    bool laidOut_ = false;
    bool closed_ = false;
    bool textLost_ = false;  // a session end could keep the changed text nowhere
    int routeDepth_ = 0;
    std::string keptNote_;
};

}  // namespace tw::ui
