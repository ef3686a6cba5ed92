// Tarnwick: notes on contacts, kept in crm.txt in the working folder.

#include <cstdio>
#include <filesystem>
#include <vector>

#include <QApplication>

#include "ui/app/command_line.h"
#include "ui/app/display_check.h"
#include "ui/app/program.h"
#include "ui/app/work_folder.h"
#include "ui/shared/program_identity.h"
#include "ui/shared/text_convert.h"
#include "ui/window/accessibility.h"

int main(int argc, char* argv[]) {
    tw::ui::setProgramIdentity();
    // Read before the application exists: --help, --version and a bad option need no display.
    const tw::ui::CommandLine line = tw::ui::parseCommandLine(tw::ui::argumentList(argc, argv));
    if (line.action != tw::ui::CommandLine::Action::Run) {
        return tw::ui::answerCommandLine(line);
    }
    if (const std::string problem = tw::ui::displayProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // Before the application exists, so that assistive technology never sees Qt's defaults.
    tw::ui::installAccessibleInterfaces();
    QApplication app(argc, argv);
    tw::ui::releaseDisplayCheck();
    const auto workDir = tw::ui::chooseWorkFolder(line);
    if (!workDir) {
        return 1;
    }
    std::vector<std::filesystem::path> importFiles;
    for (const QString& file : line.importFiles) {
        importFiles.push_back(tw::ui::toPath(file));
    }
    return tw::ui::PBMAIN(*workDir, tw::ui::ProgramEnd::ProcessEnd, importFiles);
}
