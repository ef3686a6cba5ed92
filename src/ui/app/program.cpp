#include "ui/app/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include "common/local_time.h"
#include "common/process_signals.h"
#include "ui/app/end_signals.h"
#include "ui/app/work_folder.h"
#include "ui/shared/text_convert.h"
#include "ui/sound/beeper.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_message_box.h"

namespace tw::ui {

namespace {

// The program's own executable, symlinks resolved.
std::filesystem::path executablePath() {
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return toPath(path);
}

// The window of the running PBMAIN, for the exit path below.
MainWindow* runningWindow = nullptr;

// Runs when the process ends through exit() while the window is still open: the platform
// plugin ends it that way (exit code 1) from inside the event loop when the connection to the
// display breaks. The backup and the settings are written then too, without boxes (there is
// no display to show them on).
void writeOnExit() {
    if (runningWindow != nullptr) {
        runningWindow->writeOnClose(CloseReports::None);
    }
}

}  // namespace

void closeOnSessionEnd(MainWindow& window, EndSignals& endSignals) {
    QObject::connect(&endSignals, &EndSignals::received, &window,
                     [&window] { window.endSession(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.endSession(); });
}

int PBMAIN(const std::filesystem::path& workDir, ProgramEnd end,
           const std::vector<std::filesystem::path>& importFiles) {
    ignoreFileSizeSignal();
    EndSignals::install();
    Beeper beeper;
    QtMessageBox boxes;
    SystemClock clock;
    WindowServices services{workDir, executablePath(), beeper, boxes, boxes, clock};
    services.userConfigDir = userConfigFolder();
    services.userDataDir = userDataFolder();
    MainWindow window(std::move(services));
    boxes.setOwner(&window);
    // Registered with each window (a process runs one; writeOnExit does nothing once the window
    // is gone), so it runs before whatever the process had set to run at exit earlier.
    std::atexit(writeOnExit);
    runningWindow = &window;
    EndSignals endSignals;
    closeOnSessionEnd(window, endSignals);
    window.start();
    if (!importFiles.empty()) {
        // Asked from the running event loop, over the window the user already sees.
        QTimer::singleShot(0, &window, [&window, importFiles] { window.importFiles(importFiles); });
    }
    // 1 only after a session end that could keep the changed text nowhere.
    const int code = QApplication::exec();
    runningWindow = nullptr;
    if (end == ProgramEnd::ProcessEnd) {
        endAfterClose(code);
    }
    return code;
}

void endAfterClose(int code) {
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace tw::ui
