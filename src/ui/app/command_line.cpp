/*
 * Turns the program's arguments into a CommandLine that says whether to run, show a text or report
 * an error, and prints the answer for the cases that end at once. The arguments are first decoded
 * into a QStringList, program name included, then parsed into an action with its text, folder or
 * import files. Parsing prints nothing and ends nothing, so the caller decides what happens next
 * from the action. A Run result carries no text to print.
 */
#include "ui/app/command_line.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStandardPaths>

#include "ui/shared/program_identity.h"

namespace tw::ui {

namespace {

constexpr char kDataFolderOption[] = "data-folder";
constexpr char kImportOption[] = "import";

// The caller keeps the option objects, since it later passes the same ones to isSet().
void setUpParser(QCommandLineParser& parser, QCommandLineOption& dataFolder,
                 QCommandLineOption& import) {
    parser.setApplicationDescription(QStringLiteral(
        "Tarnwick keeps notes on contacts in one plain text file, crm.txt, with its search "
        "history (searchterms.txt) and a backup copy at every exit (backup/) beside it."));
    parser.addOption(dataFolder);
    parser.addOption(import);
    // Positional arguments are declared for the help text alone: Qt checks neither their number
    // nor their presence, so parseCommandLine does.
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("The folder to work in, created when missing (default: the current "
                       "folder)."),
        QStringLiteral("[folder]"));
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("With --import: a vCard file (.vcf) to import."),
                                 QStringLiteral("file"));
}

QCommandLineOption importOption() {
    return QCommandLineOption(
        QString::fromLatin1(kImportOption),
        QStringLiteral("Import the contacts of the vCard files given (from a phone, Google, "
                       "Thunderbird, Outlook...): after one question they are added to "
                       "crm.txt of the current folder, or of the data folder with "
                       "--data-folder. Contacts already there are skipped."));
}

QCommandLineOption dataFolderOption() {
    return QCommandLineOption(
        QString::fromLatin1(kDataFolderOption),
        QStringLiteral("Work in your own data folder (%1), created when missing. The menu "
                       "entry starts Tarnwick this way.")
            .arg(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QLatin1Char('/') + QLatin1String(kDesktopId)));
}

// Qt's help text, with the program's own usage lines: a start in a folder, and an import.
QString helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Only the first line is exchanged, its line break kept. Text that doesn't begin with "Usage:
    // ", as a translated Qt may give, is returned unaltered.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (text.startsWith(QLatin1String("Usage: ")) && end > 0) {
        text.replace(0, end,
                     QStringLiteral("Usage: tarnwick [options] [folder]\n"
                                    "       tarnwick [--data-folder] --import file..."));
    }
    return text;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    QCommandLineOption dataFolder = dataFolderOption();
    QCommandLineOption import = importOption();
    setUpParser(parser, dataFolder, import);
    // Qt's own help option would add --help-all for Qt's options, which this program does
    // not take from its command line.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();

    CommandLine line;
    // parse() only records a failure, where process() would print it and end the program itself.
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::Error;
        line.text = parser.errorText();
        return line;
    }
    // Help comes before version, and both before the positional arguments are looked at: "--help a
    // b" shows the help, not an error about two folders.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.text = helpText(parser);
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.text = QStringLiteral("%1 %2\n").arg(QLatin1String(kDisplayName),
                                                  QLatin1String(kProgramVersion));
        return line;
    }
    const QStringList folders = parser.positionalArguments();
    const bool useDataFolder = parser.isSet(dataFolder);
    if (parser.isSet(import)) {
        // The arguments are files (none: a plain start, as a desktop entry's "--import %F"
        // gives when it opens no file); they are named from the current folder, whatever
        // folder the program works in.
        for (const QString& file : folders) {
            // One empty name refuses the whole import; names already gathered stay in importFiles,
            // so the action must be read first.
            if (file.isEmpty()) {
                line.action = CommandLine::Action::Error;
                line.text = QStringLiteral("The file name is empty.");
                return line;
            }
            line.importFiles.append(QFileInfo(file).absoluteFilePath());
        }
        line.action = CommandLine::Action::Run;
        line.dataFolder = useDataFolder;
        return line;
    }
    // Error is assumed until the last branch, so each refusal sets only its text. The order picks
    // the message: "a b --data-folder" is told of the two folders, not of the option.
    line.action = CommandLine::Action::Error;
    if (folders.size() > 1) {
        line.text = QStringLiteral("Only one folder can be given: %1.")
                        .arg(folders.join(QLatin1String(", ")));
    } else if (folders.size() == 1 && useDataFolder) {
        line.text = QStringLiteral("A folder and --data-folder cannot be given together.");
    } else if (folders.size() == 1 && folders.front().isEmpty()) {
        line.text = QStringLiteral("The folder name is empty.");
    } else {
        line.action = CommandLine::Action::Run;
        // Without a folder argument value(0) gives an empty string, where front() would need an
        // element.
        line.folder = folders.value(0);
        line.dataFolder = useDataFolder;
    }
    return line;
}

// The program name at index 0 must stay in the list: QCommandLineParser::parse() skips the first
// entry, and would otherwise lose a real argument.
QStringList argumentList(int argc, char* argv[]) {
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        list.append(QString::fromLocal8Bit(argv[i]));
    }
    return list;
}

// Gives the exit status: 0 after help or version, 2 after an error. Run also gives 0 with nothing
// printed, so the status alone can't tell the caller whether to go on.
int answerCommandLine(const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::Help:
        case CommandLine::Action::Version:
            // Written with fputs, so a percent sign in the text isn't taken as a format.
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "tarnwick: %s\nTry 'tarnwick --help' for more information.\n",
                         line.text.toLocal8Bit().constData());
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return 0;
}

}  // namespace tw::ui
