#pragma once
// The program's command line: tarnwick [--data-folder] [FOLDER], tarnwick [--data-folder]
// --import FILE..., --help, --version.
// It is read before any application object exists, so --help, --version and a bad option
// need no display and create no files.

#include <QString>
#include <QStringList>

namespace tw::ui {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The help or version text (Help, Version) or the error message (Error).
    QString text;
    // The folder to work in; empty: the current folder (unless dataFolder).
    QString folder;
    // Work in the user's data folder (the desktop entry's way to start).
    bool dataFolder = false;
    // vCard files to import once the window is shown (absolute paths); with --import the
    // arguments name these files, and the folder is the current one or the data folder.
    QStringList importFiles;
};

// Reads `arguments` (the program name first).
CommandLine parseCommandLine(const QStringList& arguments);

// The arguments of main as text in the locale's encoding.
QStringList argumentList(int argc, char* argv[]);

// Prints the help or version text on standard output (exit code 0), or the error with a hint
// on standard error (exit code 2). Returns the exit code.
int answerCommandLine(const CommandLine& line);

}  // namespace tw::ui
