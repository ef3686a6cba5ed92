/*
 * Builds the real sound, box and clock services, hands them to the main window and runs Qt's event
 * loop; the exit code is 0 whatever exec returns.
 */
#include "ui/program.h"

#include <filesystem>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "common/local_time.h"
#include "ui/beeper.h"
#include "ui/main_window.h"
#include "ui/qt_message_box.h"
#include "ui/work_folder.h"

namespace tw::ui {

namespace {

// The program's own executable, symlinks resolved.
std::filesystem::path executablePath() {
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

int PBMAIN(const std::filesystem::path& workDir) {
    // These locals are declared before the window and so destroyed after it, which keeps them
    // alive through its destructor.
    Beeper beeper;
    QtMessageBox boxes;
    SystemClock clock;
    WindowServices services{workDir, executablePath(), beeper, boxes, boxes, clock};
    services.userConfigDir = userConfigFolder();
    MainWindow window(std::move(services));
    window.start();
    QApplication::exec();
    return 0;
}

}  // namespace tw::ui
