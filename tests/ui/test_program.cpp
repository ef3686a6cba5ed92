// The entry procedure with the real sound, boxes and clock: it runs until the main window has
// closed, by its close box or by the Exit button, and returns the exit code 0, having written
// the backup copy and the settings beside the executable.

#include "ui/program.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "ui_test_support.h"

namespace tw::ui {
namespace {

namespace fs = std::filesystem;

// Runs the test in a fresh working folder and keeps the settings file beside the test program
// as it was.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        fs::current_path(dir.path());
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        settings_ = settingsFilePath(fs::path(QFile::encodeName(exe).toStdString()));
        if (fs::exists(settings_)) {
            savedSettings_ = readFile(settings_);
        }
        fs::remove(settings_);
        quitOnClose_ = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    void TearDown() override {
        QApplication::setQuitOnLastWindowClosed(quitOnClose_);
        fs::remove(settings_);
        if (savedSettings_) {
            writeFile(settings_, *savedSettings_);
        }
        fs::current_path(home_);
    }

    // Runs PBMAIN, doing `end` with its window once the window is shown.
    int runUntil(std::function<void(MainWindow&)> end) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* main = qobject_cast<MainWindow*>(w);
                    main != nullptr && main->isVisible()) {
                    poll.stop();
                    end(*main);
                    return;
                }
            }
        });
        QTimer watchdog;  // a window that never closes ends the loop, and the test fails
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(20000);
        poll.start(10);
        const int code = PBMAIN();
        EXPECT_TRUE(watchdog.isActive()) << "the watchdog ended the program";
        return code;
    }

    TempDir dir;
    fs::path settings_;

private:
    fs::path home_;
    std::optional<std::string> savedSettings_;
    bool quitOnClose_ = false;
};

TEST_F(ProgramTest, EndsWithExitCodeZeroByTheCloseBoxOrTheExitButton) {
    const std::pair<const char*, std::function<void(MainWindow&)>> ways[] = {
        {"close box", [](MainWindow& w) { w.close(); }},
        {"Exit button",
         [](MainWindow& w) {
             w.toolbar().findChild<QToolButton*>(QStringLiteral("Exit"))->click();
         }},
    };
    int run = 0;
    for (const auto& [name, end] : ways) {
        SCOPED_TRACE(name);
        ++run;
        EXPECT_EQ(runUntil(end), 0);
        EXPECT_EQ(listFolder(dir / "backup").size(), static_cast<size_t>(run));
        const std::string ini = readFile(settings_);
        EXPECT_NE(ini.find("BackupNumber= " + std::to_string(run)), std::string::npos) << ini;
        EXPECT_NE(ini.find("Width= 800"), std::string::npos) << ini;
    }
    EXPECT_FALSE(readFile(dir / "crm.txt").empty()) << "the sample records were written";
}

}  // namespace
}  // namespace tw::ui
