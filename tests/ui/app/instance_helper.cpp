// One Tarnwick main window in its own process, for tests that run two of them in one folder.
// Usage: tarnwick_test_instance <folder> <name> [real-boxes|merge]. It works in <folder> with
// the settings file <folder>/tarnwick.ini and a clock set to 7 March 2024 14:05:09. Message
// boxes are answered Yes (the question about a crm.txt changed by another program Overwrite,
// with merge Merge); with real-boxes they are the program's own boxes, left for nobody to
// answer, and the end signals close the window as in the program (ending with its exit code;
// the user's data folder takes typed text that backup/ cannot). It follows request files
// that the test creates:
//   writes <name>.ready once the window runs;
//   on <name>.save: selects the row the file names (1 for the first; none when it is empty),
//     types " - <name>" at the end of the editor's text and presses Save, then
//     writes <name>.saved holding every box text shown so far (one per line) and the status;
//   on <name>.saveall: presses Save All;
//   on <name>.type: types " - <name>" at the end of the editor's text without saving, then
//     writes <name>.typed;
//   after either request, writes <name>.asking once a message box is open;
//   on <name>.close: closes the window as its close box does and ends with the exit code 0.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include "search/contact_list_port.h"
#include "support/fakes.h"
#include "ui/app/end_signals.h"
#include "ui/app/program.h"
#include "ui/app/work_folder.h"
#include "ui/editor/editor_widget.h"
#include "ui/shared/program_identity.h"
#include "ui/window/contact_list_view.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_message_box.h"
#include "ui/window/status_line.h"
#include "ui/window/toolbar.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        return 2;
    }
    const fs::path dir = argv[1];
    const std::string name = argv[2];
    const bool realBoxes = argc == 4 && std::string(argv[3]) == "real-boxes";
    const bool merge = argc == 4 && std::string(argv[3]) == "merge";
    tw::ui::EndSignals::install();
    tw::ui::setProgramIdentity();
    QApplication app(argc, argv);
    tw::test::FakeTones tones;
    // Answers Yes, and the three-way question about an outside change as the test asked.
    class Answering final : public tw::MessageBoxPort {
    public:
        explicit Answering(bool merge) : merge_(merge) {}
        tw::BoxAnswer show(std::string_view text, std::string_view caption, tw::BoxButtons buttons,
                           tw::BoxIcon icon) override {
            shown.push_back({std::string(text), std::string(caption), buttons, icon});
            if (buttons == tw::BoxButtons::MergeOverwriteCancel) {
                return merge_ ? tw::BoxAnswer::Merge : tw::BoxAnswer::Overwrite;
            }
            return tw::BoxAnswer::Yes;
        }
        std::vector<tw::test::ShownBox> shown;

    private:
        bool merge_;
    } boxes(merge);
    tw::test::FakeErrorReport errors;
    tw::ui::QtMessageBox qtBoxes;
    tw::test::FakeClock clock;
    tw::ui::MainWindow window(
        tw::ui::WindowServices{dir,
                               dir / "tarnwick",
                               tones,
                               realBoxes ? static_cast<tw::MessageBoxPort&>(qtBoxes) : boxes,
                               realBoxes ? static_cast<tw::ErrorReportPort&>(qtBoxes) : errors,
                               clock,
                               {},
                               {},
                               tw::ui::userDataFolder()});
    tw::ui::EndSignals endSignals;
    if (realBoxes) {
        tw::ui::closeOnSessionEnd(window, endSignals);  // as the program does
    }
    window.start();
    // Written whole under another name first: a test that sees the file sees all of it.
    auto touch = [&](const std::string& file, const std::string& text) {
        const fs::path part = dir / (file + ".part");
        std::ofstream(part) << text;
        fs::rename(part, dir / file);
    };
    touch(name + ".ready", "");

    bool saved = false;
    QTimer askWatch;  // a timer of its own: a timer does not fire inside its own slot
    QObject::connect(&askWatch, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != nullptr) {
            askWatch.stop();
            touch(name + ".asking", "");
        }
    });
    bool typed = false;
    bool savingAll = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!savingAll && fs::exists(dir / (name + ".saveall"))) {
            savingAll = true;
            askWatch.start(5);
            window.toolbar().findChild<QToolButton*>(QStringLiteral("Save All"))->click();
        }
        if (!typed && fs::exists(dir / (name + ".type"))) {
            typed = true;
            window.editor().moveCursor(QTextCursor::End);
            window.editor().insertPlainText(QString::fromStdString(" - " + name));
            touch(name + ".typed", "");
        }
        if (!saved && fs::exists(dir / (name + ".save"))) {
            saved = true;
            askWatch.start(5);
            std::ifstream rowFile(dir / (name + ".save"));
            int row = 0;
            if (rowFile >> row && row >= 1) {
                window.contactList().setRowState(row - 1, tw::kRowSelected, tw::kRowSelected);
            }
            window.editor().moveCursor(QTextCursor::End);
            window.editor().insertPlainText(QString::fromStdString(" - " + name));
            window.toolbar().findChild<QToolButton*>(QStringLiteral("Save"))->click();
            std::string report;
            for (const auto& b : boxes.shown) {
                report += b.text + "\n";
            }
            for (const auto& r : errors.reports) {
                report += r + "\n";
            }
            report += window.statusLine().text().toStdString();
            touch(name + ".saved", report);
        }
        if (fs::exists(dir / (name + ".close"))) {
            poll.stop();
            window.close();
            QCoreApplication::exit(0);
        }
    });
    poll.start(5);
    return QApplication::exec();
}
