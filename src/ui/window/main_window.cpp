#include "ui/window/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>

#include "search/contact_list.h"
#include "search/search_history.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/conflict_copies.h"
#include "store/contact_store.h"
#include "ui/editor/editor_widget.h"
#include "ui/editor/find_dialog.h"
#include "ui/shared/dialog_font.h"
#include "ui/shared/program_identity.h"
#include "ui/shared/text_convert.h"
#include "ui/window/accessibility.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/layout.h"
#include "ui/window/search_box_widget.h"
#include "ui/window/shortcuts.h"
#include "ui/window/status_line.h"
#include "ui/window/toolbar.h"
#include "ui/window/window_placement.h"

namespace tw::ui {

namespace {

namespace fs = std::filesystem;

constexpr char kWelcome[] = "Welcome to Tarnwick!";
constexpr int kClientSize = 800;
// Unsaved editor text is kept under this name start; the status line tells where.
constexpr std::string_view kUnsavedCopyPrefix = "unsaved_";
constexpr std::string_view kUnsavedNote = "Unsaved text kept in ";
// Between the status text a command left and the note of kept text beside it.
constexpr std::string_view kNoteGap = "; ";

// The status line's text with the note of kept text beside it: what the command (or an earlier
// one) left stays, an earlier note on the line gives way to the new one.
std::string withKeptNote(std::string line, std::string_view note) {
    if (const size_t earlier = line.find(kUnsavedNote); earlier != std::string::npos) {
        line.erase(earlier);
        if (line.size() >= kNoteGap.size() && line.ends_with(kNoteGap)) {
            line.resize(line.size() - kNoteGap.size());
        }
    }
    if (line.empty()) {
        return std::string(note);
    }
    line += kNoteGap;
    line += note;
    return line;
}
constexpr std::string_view kLoseTextQuestion =
    "The changed text could not be kept in backup/. Close Tarnwick and lose it?";
}  // namespace

MainWindow::MainWindow(WindowServices services)
    : services_(std::move(services)),
      search_(new SearchBoxWidget(this)),
      list_(new ContactListView(this)),
      editor_(new EditorWidget(this)),
      toolbar_(new Toolbar([this](int id) { routeCommand(id); }, this)),
      status_(new StatusLine(this)),
      placement_(nullptr),
      errors_(services_.errorReport, services_.terminate),
      ctx_{services_.messageBox, *status_,          errors_,
           services_.clock,      services_.workDir, services_.executablePath} {
    ctx_.userConfigDir = services_.userConfigDir;
    installAccessibleInterfaces();
    setObjectName("mainWindow");
    setFont(dialogFont());
    setWindowTitle(QLatin1String(kDisplayName) + u' ' + QLatin1String(kProgramVersion));
    setWindowIcon(resourceIcon("xlogo"));

    // Client area 800 x 800, the outer window centred on the primary screen's work area (again
    // once the window system has added its frame).
    resize(kClientSize, kClientSize);
    placement_ = new WindowPlacement(*this);
    placement_->centreOnWorkArea(QSize(kClientSize, kClientSize));

    search_->setGeometry(10, 10, 400, 200);
    list_->setGeometry(10, 40, 400, 400);
    editor_->setGeometry(410, 10, 400, 400);
    status_->setText(kWelcome);
    editor_->setLinkStatus(status_);
    setTabOrder(search_, list_);
    setTabOrder(list_, editor_);
    fitBars();
}

MainWindow::~MainWindow() = default;

void MainWindow::setRoutingHooks(RoutingHooks hooks) {
    hooks_ = std::move(hooks);
}

void MainWindow::start() {
    initialise();
    // One layout pass before the window is seen; only then is anything handled.
    RESIZE(*this, *toolbar_, *search_, *list_, *editor_);
    fitBars();
    laidOut_ = true;
    attachHandler();

    placement_->applyFrameBeforeShow();
    // A later show request replaces an earlier one: both flags set opens minimized.
    if (state_.minimized != 0) {
        showMinimized();
    } else if (state_.maximized != 0) {
        showMaximized();
    } else {
        show();
    }
    activateWindow();
    // The search term stands selected, so typing a new one replaces it.
    search_->lineEdit()->setFocus(Qt::ActiveWindowFocusReason);
    search_->lineEdit()->selectAll();
}

void MainWindow::initialise() {
    // What writes killed part-way in an earlier run left behind goes first.
    removeStaleWrites(ctx_, settingsLocation(ctx_.executablePath, ctx_.userConfigDir).write);
    ensureBackupFolder(ctx_);
    SETTINGS("get", state_, ctx_, *placement_);
    BUILDACC();
    LOADCRMF(state_, ctx_);
    // A CFN left from a longer contact file would show nothing and break the first save: the
    // editor starts on the nearest real record instead.
    clampCurrentRecord(state_);
    // Copies that a sync program left beside crm.txt are offered before the list is filled, so
    // the list and the editor show the merged records.
    withMemory(kHandlerProcedure, [this] { MERGECPY(state_, ctx_); });
    state_.mergeNote.clear();
    withMemory(kHandlerProcedure, [this] { DISPLAYC(state_, *list_); });
    LOADCOMB(state_, ctx_, *search_);
    search_->setEditText(state_.searchTerm);
    withMemory(kHandlerProcedure,
               [this] { editor_->setText(recordAt(state_, ctx_, state_.cfn, kHandlerProcedure)); });
    const int row = state_.cfn - 1;
    list_->setRowState(row, kRowSelected, kRowSelected);
    LISTVIEW(*list_, row, kRowFocused, kRowFocused);
    list_->ensureVisible(row);
}

// Copies of a whole file or record (the list, the editor's text, the joined table, the
// backup) can exceed what memory holds: the step ends with error 7 and the program goes on.
void MainWindow::withMemory(std::string_view procedure, const std::function<void()>& step,
                            RuntimeErrors* errors) {
    bool outOfMemory = false;
    try {
        step();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;  // reported once the step has unwound and freed what it held
    }
    if (outOfMemory) {
        (errors != nullptr ? *errors : errors_).report(err::kOutOfMemory, procedure);
    }
}

// BUILDACC: the shortcut filter sees every key of the application before the widgets do.
void MainWindow::BUILDACC() {
    shortcuts_.reset();
    // While the find dialog is open a shortcut brings the dialog back instead of firing.
    shortcuts_ = std::make_unique<ShortcutFilter>(
        *this, [this](int id) { routeCommand(id); }, [] { return findDialogOpen(); },
        [] { bringFindDialogToFront(true); });
    QCoreApplication::instance()->installEventFilter(shortcuts_.get());
}

void MainWindow::attachHandler() {
    handler_.emplace(CommandTargets{
        state_,
        ctx_,
        services_.tones,
        *editor_,
        *list_,
        *search_,
        [this] { return search_->editText(); },
        [this] { return search_->editHasFocus(); },
        [this](const QString& caption) { setWindowTitle(caption); },
        [this] { close(); },
        [this] { list_->restorePriorRows(); },
        [this] { keptNote_.clear(); },
    });
    // From now on, text the user changed is kept before the program replaces it.
    editor_->setBeforeReplacingChanges([this] { return keepUnsavedText(ctx_, true); });
    connect(search_, &SearchBoxWidget::entryChosen, this, &MainWindow::routeHistory);
    connect(list_, &ContactListView::rowSelected, this, &MainWindow::routeRow);
    // Queued: the drop has ended before the question is asked, so the program the files came
    // from is not kept waiting for the answer.
    connect(
        list_, &ContactListView::vCardFilesDropped, this,
        [this](const QStringList& paths) {
            std::vector<std::filesystem::path> files;
            for (const QString& p : paths) {
                files.push_back(toPath(p));
            }
            importFiles(files);
        },
        Qt::QueuedConnection);
}

void MainWindow::fitBars() {
    const int w = width();
    toolbar_->setGeometry(0, 0, w, toolbar_->sizeHint().height());
    const int h = status_->sizeHint().height();
    status_->setGeometry(0, height() - h, w, h);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (laidOut_) {
        RESIZE(*this, *toolbar_, *search_, *list_, *editor_);
    }
    fitBars();
}

// Enter is the dialog's OK command wherever the focused control lets it through (the editor
// keeps it as a line break); Escape does nothing.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        routeEnter();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The close box, Alt+F4 and the Exit command end here.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (writeOnClose()) {
        event->accept();
    } else {
        event->ignore();  // the user keeps the window, and the text in it
    }
}

void MainWindow::endSession() {
    writeOnClose(CloseReports::None);
    const int code = textLost_ ? 1 : 0;
    // A signal can arrive while a message box runs its own loop: inside a command, where
    // resuming the command after the close could write again, or inside the start-up, before
    // anything has changed. The process ends here instead, its files written.
    if (QThread::currentThread()->loopLevel() > (handler_ ? 1 : 0)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    hide();
    QCoreApplication::exit(code);
}

bool MainWindow::keepUnsavedText(CoreContext& ctx, bool tell) {
    if (!editor_->isTextChanged()) {
        return true;
    }
    // The text as a save of the record would take it, in the encoding and line ends of crm.txt.
    const std::string name =
        keepTextCopy(state_, ctx, kUnsavedCopyPrefix, editor_->text(state_.contactFileLineEnds),
                     kHandlerProcedure);
    if (name.empty()) {
        return false;
    }
    editor_->markTextSaved();  // kept once, not again at the next replacement
    if (tell) {
        keptNote_ = std::string(kUnsavedNote) + name;
    }
    return true;
}

bool MainWindow::keepUnsavedTextElsewhere(CoreContext& ctx) {
    const fs::path& folder = services_.userDataDir;
    const std::string path =
        folder.empty()
            ? std::string()
            : keepTextCopyIn(folder, state_, ctx, kUnsavedCopyPrefix,
                             editor_->text(state_.contactFileLineEnds), kHandlerProcedure);
    std::string line = "tarnwick: the changed text could not be kept in backup/";
    if (!path.empty()) {
        line += "; it was kept in " + path;
    } else if (!folder.empty()) {
        line += " or in " + folder.string() + "; it is lost";
    } else {
        line += "; it is lost";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return !path.empty();
}

template <typename Handle>
void MainWindow::routed(Handle handle) {
    ++routeDepth_;
    withMemory(kHandlerProcedure, handle);
    if (--routeDepth_ == 0 && !keptNote_.empty()) {
        status_->setText(withKeptNote(toText8(status_->text()), keptNote_));
        keptNote_.clear();
    }
}

// The main window stays usable while the find dialog is open, but the dialog must not stay out
// of sight: activating the window shows the dialog in front again, restored if minimized,
// without taking the keyboard from the window.
void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && findDialogOpen()) {
        bringFindDialogToFront(false);
    }
}

bool MainWindow::writeOnClose(CloseReports reports) {
    if (closed_ || !handler_) {
        return true;
    }
    if (reports == CloseReports::None) {
        closed_ = true;
        // Failures pass unreported: no box can be shown (the display is gone) or answered (the
        // session is ending), and the settings are written next.
        class Unshown final : public ErrorReportPort {
        public:
            bool showReport(std::string_view) override {
                ++count;
                return true;
            }
            int count = 0;
        } unshown;
        RuntimeErrors silent(unshown);
        CoreContext quiet{ctx_.messageBox, ctx_.status,       silent,
                          ctx_.clock,      ctx_.workDir,      ctx_.executablePath,
                          ctx_.syncWrites, ctx_.userConfigDir};
        if (!keepUnsavedText(quiet, false)) {
            textLost_ = !keepUnsavedTextElsewhere(quiet);
        }
        const int before = unshown.count;
        withMemory(
            "SAVEBACK", [&] { SAVEBACK(state_, quiet); }, &silent);
        if (unshown.count != before) {
            // Nobody sees a box now: the terminal says that this end left no copy of crm.txt.
            std::fprintf(stderr, "tarnwick: the exit backup could not be written to %s/\n",
                         kBackupFolder);
        }
        SETTINGS("save", state_, quiet, *placement_);
        return true;
    }
    // The text is kept first, so a No leaves everything of the window as it was.
    if (!keepUnsavedText(ctx_, false) &&
        ctx_.messageBox.show(kLoseTextQuestion, "", BoxButtons::YesNoDefaultNo, BoxIcon::Warning) !=
            BoxAnswer::Yes) {
        return false;
    }
    closed_ = true;
    if (findDialogOpen()) {
        closeFindDialog();
    }
    withMemory("SAVEBACK", [this] { SAVEBACK(state_, ctx_); });
    SETTINGS("save", state_, ctx_, *placement_);
    return true;
}

void MainWindow::importFiles(const std::vector<std::filesystem::path>& files) {
    if (handler_) {
        routed([&] { handler_->importFiles(files); });
    }
}

void MainWindow::routeCommand(int id) {
    if (!handler_) {
        return;
    }
    routed([&] {
        if (!(hooks_.command && hooks_.command(id))) {
            handler_->command(id);
        }
    });
}

void MainWindow::routeEnter() {
    if (handler_) {
        routed([&] { handler_->enterPressed(); });
    }
}

void MainWindow::routeHistory(const std::string& entryText) {
    if (handler_) {
        routed([&] { handler_->historyChosen(entryText); });
    }
}

void MainWindow::routeRow(int row) {
    if (!handler_) {
        return;
    }
    if (hooks_.rowSelected) {
        hooks_.rowSelected(row);
    }
    routed([&] { handler_->rowSelected(row); });
}

}  // namespace tw::ui
