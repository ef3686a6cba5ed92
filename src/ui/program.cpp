#include "ui/program.h"

#include <filesystem>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "common/local_time.h"
#include "ui/beeper.h"
#include "ui/main_window.h"
#include "ui/qt_message_box.h"

namespace tw::ui {

namespace {

// The program's own executable, symlinks resolved.
std::filesystem::path executablePath() {
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

int PBMAIN() {
    Beeper beeper;
    QtMessageBox boxes;
    SystemClock clock;
    MainWindow window(WindowServices{{}, executablePath(), beeper, boxes, boxes, clock});
    window.start();
    QApplication::exec();
    return 0;
}

}  // namespace tw::ui
