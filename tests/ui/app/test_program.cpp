// The entry procedure with the real sound, boxes and clock: it runs until the main window has
// closed, by its close box or by the Exit button, and returns the exit code 0, having written
// the backup copy and the settings beside the executable.

#include "ui/app/program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "ui/ui_test_support.h"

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

    // Runs PBMAIN (importing `importFiles`), doing `end` with its window once the window is
    // shown.
    int runUntil(std::function<void(MainWindow&)> end,
                 const std::vector<fs::path>& importFiles = {}) {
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
        const int code = PBMAIN({}, ProgramEnd::Return, importFiles);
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

// Started with files to import, the shown window asks once, in a real message box; Yes adds the
// contacts to crm.txt.
TEST_F(ProgramTest, StartedWithAFileToImportItAsksOverTheShownWindow) {
    writeFile(dir / "phone.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mele Tupou\r\nTEL;TYPE=CELL:+676 77 12345\r\n"
              "END:VCARD\r\n");
    QString question;
    bool windowShownFirst = false;
    EXPECT_EQ(runUntil(
                  [&](MainWindow& w) {
                      // The question comes once the window is shown, from the event loop.
                      QTimer* answer = new QTimer(&w);
                      QObject::connect(answer, &QTimer::timeout, [&, answer, &w = w] {
                          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                          if (box == nullptr) {
                              return;
                          }
                          answer->stop();
                          windowShownFirst = w.isVisible();
                          question = box->text();
                          box->button(QMessageBox::Yes)->click();
                          QTimer::singleShot(0, &w, [&w] { w.close(); });
                      });
                      answer->start(10);
                  },
                  {dir / "phone.vcf"}),
              0);
    EXPECT_TRUE(windowShownFirst);
    EXPECT_EQ(question, "Add 1 contact from phone.vcf to crm.txt?");
    EXPECT_EQ(readFile(dir / "crm.txt"),
              "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea\r\n++++\r\n"
              "Mele Tupou\r\nPhone (mobile): +676 77 12345");
}

// The program start ignores SIGXFSZ, so a write past the file-size limit is a "Disk full"
// report rather than the end of the program.
TEST_F(ProgramTest, TheProgramIgnoresTheFileSizeSignal) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    struct sigaction saved {};
    ::sigaction(SIGXFSZ, &deflt, &saved);
    bool ignored = false;
    EXPECT_EQ(runUntil([&](MainWindow& w) {
                  struct sigaction now {};
                  ::sigaction(SIGXFSZ, nullptr, &now);
                  ignored = now.sa_handler == SIG_IGN;
                  w.close();
              }),
              0);
    EXPECT_TRUE(ignored);
    ::sigaction(SIGXFSZ, &saved, nullptr);
}

// exit() while the window is open (what the platform plugin calls when the display goes away)
// still writes the backup and the settings.
TEST_F(ProgramTest, ExitWhileTheWindowIsOpenWritesBackupAndSettings) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Runs after the program's own exit handler and ends the child there, before the test
        // program's teardown (its QApplication would go before the window).
        std::atexit([] { std::_Exit(1); });
        runUntil([](MainWindow&) { std::exit(1); });
        std::_Exit(3);  // not reached: the exit above ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(listFolder(dir / "backup").size(), 1u);
    const std::string ini = readFile(settings_);
    EXPECT_NE(ini.find("BackupNumber= 1"), std::string::npos) << ini;
}

}  // namespace
}  // namespace tw::ui
