/*
 * Settles which folder the program works in and proves it usable before the main window is built.
 * chooseWorkFolder resolves the command line's choice through prepareWorkFolder, which creates a
 * missing folder and records a problem text; an empty problem means the folder can be used.
 * Otherwise the data folder goes through the same check, and the user is asked only when it
 * passes. The writable test and the question are passed in as functions, so both can be replaced
 * without touching the decisions.
 */
#include "ui/app/work_folder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "ui/shared/program_identity.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

namespace {

namespace fs = std::filesystem;

// The folder's problem after creating it when missing, or "".
std::string problemOf(const fs::path& folder, const FolderWritableTest& writable) {
    std::error_code ec;
    if (folder == folder.root_path()) {
        return "It is the top folder of the whole system.";
    }
    if (!fs::exists(folder, ec)) {
        // create_directories also returns false when the folder already exists, for instance made
        // meanwhile by another process, so only a set error code counts as failure.
        if (!fs::create_directories(folder, ec) && ec) {
            return "It cannot be created: " + ec.message() + ".";
        }
    }
    if (!fs::is_directory(folder, ec)) {
        return "It is not a folder.";
    }
    if (!writable(folder)) {
        return "You may not save files in it.";
    }
    return {};
}

}  // namespace

fs::path userDataFolder() {
    return toPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

fs::path userConfigFolder() {
    return toPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

bool folderWritable(const fs::path& folder) {
    // Creating a file in a folder takes both rights: write to add the entry, search (X) to reach
    // it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) {
        return true;
    }
    // A folder that refuses new files but holds the program's files, each of them writable (a
    // shared folder of contacts the user may edit): every file is then rewritten in place.
    const auto writableFile = [&folder](const char* name) {
        std::error_code ec;
        const fs::path file = folder / name;
        return fs::is_regular_file(file, ec) && ::access(file.c_str(), R_OK | W_OK) == 0;
    };
    std::error_code ec;
    const fs::path backup = folder / "backup";
    return ::access(folder.c_str(), X_OK) == 0 && writableFile("crm.txt") &&
           writableFile("searchterms.txt") && fs::is_directory(backup, ec) &&
           ::access(backup.c_str(), W_OK | X_OK) == 0;
}

WorkFolder prepareWorkFolder(const CommandLine& line, const fs::path& dataFolder,
                             const fs::path& current, const FolderWritableTest& writable) {
    WorkFolder work;
    if (line.dataFolder) {
        work.path = dataFolder;
        work.isDataFolder = true;
    } else if (!line.folder.isEmpty()) {
        // An absolute argument replaces `current` in the join; a relative one is added to it:
        // "../b" from /home/a gives /home/b.
        work.path = (current / toPath(line.folder)).lexically_normal();
    } else {
        work.path = current;
    }
    // "a/b/" names the same folder as "a/b".
    if (work.path.has_relative_path() && !work.path.has_filename()) {
        // Normalizing keeps a trailing slash and even produces one: "." in /home/a becomes
        // "/home/a/", cut here to "/home/a".
        work.path = work.path.parent_path();
    }
    work.problem = problemOf(work.path, writable);
    return work;
}

bool askWithBox(const QString& text, bool canUseDataFolder) {
    QMessageBox box(QMessageBox::Warning, QLatin1String(kDisplayName), text);
    QPushButton* use = nullptr;
    if (canUseDataFolder) {
        use = box.addButton(QStringLiteral("Use My Data Folder"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
        box.setDefaultButton(use);
    } else {
        box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    }
    box.exec();
    // Closing the box without choosing counts as a no, since only a click on `use` is accepted.
    return use != nullptr && box.clickedButton() == use;
}

std::optional<fs::path> chooseWorkFolder(const CommandLine& line, const AskDataFolder& ask,
                                         const FolderWritableTest& writable) {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    const fs::path dataFolder = userDataFolder();
    const WorkFolder work = prepareWorkFolder(line, dataFolder, current, writable);
    if (work.problem.empty()) {
        // Without a folder on the command line the files stay relative to the current folder.
        return line.dataFolder || !line.folder.isEmpty() ? work.path : fs::path();
    }
    // Both values go into one arg call, so a folder name that itself contains "%2" is not filled
    // in.
    QString text = QStringLiteral("Tarnwick cannot keep your contacts in the folder\n\n%1\n\n%2")
                       .arg(fromPath(work.path), QString::fromStdString(work.problem));
    CommandLine useData;
    useData.dataFolder = true;
    // When the data folder itself was asked for, its result is reused, and its problem leads
    // straight to the explanation without a question. Otherwise the check has already created it
    // before the user answers.
    const WorkFolder data =
        work.isDataFolder ? work : prepareWorkFolder(useData, dataFolder, current, writable);
    if (!data.problem.empty()) {
        if (!work.isDataFolder) {
            text += QStringLiteral("\n\nYour data folder %1 cannot be used either. %2")
                        .arg(fromPath(data.path), QString::fromStdString(data.problem));
        }
        ask(text, false);
        return std::nullopt;
    }
    text += QStringLiteral("\n\nUse your own data folder instead?\n\n%1").arg(fromPath(data.path));
    if (!ask(text, true)) {
        return std::nullopt;
    }
    return data.path;
}

}  // namespace tw::ui
