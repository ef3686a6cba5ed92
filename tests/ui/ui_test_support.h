#pragma once
// What the window tests share: one QApplication per test program, the sample contact files and
// tones, the contact list's row titles, an answerer for the "Search RE" dialog, and a fixture
// that runs the real main window in a temporary working folder with recorded tones, answered
// message boxes and a set clock.

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/editor/editor_widget.h"
#include "ui/editor/find_dialog.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/main_window.h"
#include "ui/window/toolbar.h"

namespace tw::ui {

using test::FakeClock;
using test::FakeErrorReport;
using test::FakeMessageBox;
using test::FakeTones;
using test::listFolder;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The QApplication of one test program, made before its first test and removed after its last.
// Register it once per program with AddGlobalTestEnvironment.
class QtTestApplication final : public ::testing::Environment {
public:
    // `quitOnLastWindowClosed` false keeps a test that closes its last window from ending the
    // loops of the tests after it.
    explicit QtTestApplication(const char* name, bool quitOnLastWindowClosed = true)
        : name_(name), quitOnLastWindowClosed_(quitOnLastWindowClosed) {}

    void SetUp() override {
        ::setenv("PULSE_SERVER", "unix:/nonexistent", 0);  // no tone reaches a sound server
        argv_[0] = name_.data();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed_);
        // With TARNWICK_TEST_LARGE_VIEW set every editor shows its text in the large view, so
        // the same tests prove both views.
        if (std::getenv("TARNWICK_TEST_LARGE_VIEW") != nullptr) {
            EditorWidget::setLargeTextThreshold(0);
        }
    }
    void TearDown() override { app_.reset(); }

private:
    std::string name_;
    bool quitOnLastWindowClosed_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
};

// The control with the keyboard focus: the editor's large view counts as the editor.
inline QWidget* focusedControl() {
    QWidget* focused = QApplication::focusWidget();
    auto* editor = focused ? qobject_cast<EditorWidget*>(focused->parentWidget()) : nullptr;
    return editor && editor->focusProxy() == focused ? editor : focused;
}

// The widget that takes the editor's keys (its large view while that shows the text).
inline QWidget* editorKeys(EditorWidget& editor) {
    return editor.focusProxy() ? editor.focusProxy() : &editor;
}

// The titles of the list's rows, top to bottom.
inline std::vector<std::string> rowTitles(const ContactListView& list) {
    std::vector<std::string> titles;
    for (int i = 0; i < list.rowCount(); ++i) {
        titles.push_back(list.rowTitle(i));
    }
    return titles;
}

using Tones = std::vector<std::pair<int, int>>;
inline const std::pair<int, int> kBeep{275, 150};
inline const std::pair<int, int> kNotFound{250, 300};

// `n` confirmation beeps.
inline Tones beeps(int n) {
    return Tones(static_cast<size_t>(n), kBeep);
}

inline constexpr const char* kTwoRecords =
    "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea";
inline constexpr const char* kRecord1 = "Ada Quell\r\nDallas, Texas";
inline constexpr const char* kRecord2 = "Tobin Marsh\r\nPapua New Guinea";
inline constexpr const char* kFiveRecords =
    "R1\r\none\r\n++++\r\nR2\r\ntwo\r\n++++\r\nR3\r\nthree\r\n++++\r\nR4\r\nfour\r\n++++\r\n"
    "R5\r\nfive";

// Answers the "Search RE" dialog once it shows. Lives for one scope, so it cannot answer a later
// test's dialog; a dialog still open when it gives up is closed, so a fault cannot hang.
class FindDialogAnswer {
public:
    // Types `text` and presses Ok; given no text, closes the dialog as its close box does.
    explicit FindDialogAnswer(std::optional<QString> text, int giveUpMs = 10000)
        : FindDialogAnswer([text = std::move(text)](QWidget& dialog) { okOrClose(dialog, text); },
                           giveUpMs) {}

    // Does `act` with the dialog once it shows.
    explicit FindDialogAnswer(std::function<void(QWidget&)> act, int giveUpMs = 10000)
        : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { tryAnswer(); });
        QObject::connect(&giveUp_, &QTimer::timeout, [this] {
            poll_.stop();
            closeFindDialog();
        });
        giveUp_.setSingleShot(true);
        giveUp_.start(giveUpMs);
        poll_.start(5);
    }

    bool answered() const { return answered_; }

private:
    void tryAnswer() {
        QWidget* dialog = findDialogWindow();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll_.stop();
        giveUp_.stop();
        answered_ = true;
        act_(*dialog);
    }

    static void okOrClose(QWidget& dialog, const std::optional<QString>& text) {
        if (!text) {
            dialog.close();
            return;
        }
        if (auto* edit = dialog.findChild<QLineEdit*>()) {
            edit->setText(*text);
        }
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            if (b->text() == QLatin1String("Ok")) {
                b->click();
                return;
            }
        }
    }

    std::function<void(QWidget&)> act_;
    QTimer poll_;
    QTimer giveUp_;
    bool answered_ = false;
};

// The real main window in a temporary working folder; the settings file is "tarnwick.ini" in
// the same folder. Cancel in the runtime-error report records the exit code instead of ending
// the test program.
class WindowFixture : public ::testing::Test {
protected:
    std::filesystem::path settingsFile() const { return dir / "tarnwick.ini"; }

    // Creates the window, hidden and not started, and lets the test attach its hooks.
    MainWindow& create() {
        window = std::make_unique<MainWindow>(
            WindowServices{dir.path(), dir / "tarnwick", tones, boxes, errorReport, clock,
                           [this](int code) { exitCode = code; }});
        attachHooks(*window);
        return *window;
    }

    // Creates, starts and activates the window, as the program does.
    MainWindow& open() {
        create().start();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
        return *window;
    }

    // Called by create() with the new window, before it starts.
    virtual void attachHooks(MainWindow& /*w*/) {}

    // Closes the window as its close box does.
    void closeBox() {
        QCloseEvent close;
        QCoreApplication::sendEvent(window->windowHandle(), &close);
    }

    // Gives `w` the keyboard focus and waits until it has it.
    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }))
            << w->objectName().toStdString();
    }

    QToolButton* button(const char* caption) const {
        return window->toolbar().findChild<QToolButton*>(QString::fromLatin1(caption));
    }

    TempDir dir;
    FakeTones tones;
    FakeMessageBox boxes;
    FakeErrorReport errorReport;
    FakeClock clock;
    std::optional<int> exitCode;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tw::ui
