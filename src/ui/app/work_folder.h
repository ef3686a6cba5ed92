#pragma once
// The folder Tarnwick works in (crm.txt, searchterms.txt, backup/): the one named on the
// command line, the user's data folder, or the current folder. A folder that cannot be
// written, or the root folder, is not used silently: the user is asked whether to use the
// data folder instead.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "ui/app/command_line.h"

namespace tw::ui {

// The user's data folder (~/.local/share/<desktop id>) and configuration folder
// (~/.config/<desktop id>) for the application name set by setProgramIdentity.
std::filesystem::path userDataFolder();
std::filesystem::path userConfigFolder();

// True when the program can keep its files in `folder`: the current user may create files in
// it, or it holds crm.txt, searchterms.txt and backup/, all of which the user may write.
using FolderWritableTest = std::function<bool(const std::filesystem::path& folder)>;
bool folderWritable(const std::filesystem::path& folder);

struct WorkFolder {
    // Absolute path of the folder to work in.
    std::filesystem::path path;
    // Why it cannot be used ("" when it can).
    std::string problem;
    // The folder is the user's data folder.
    bool isDataFolder = false;
};

// Resolves the folder the command line asks for, relative to `current`, and creates it when
// missing; says what is wrong with it, if anything.
WorkFolder prepareWorkFolder(const CommandLine& line, const std::filesystem::path& dataFolder,
                             const std::filesystem::path& current,
                             const FolderWritableTest& writable = folderWritable);

// Asks the user (the box's text is given) whether to work in the data folder instead: true
// for yes. `canUseDataFolder` false: the text only explains and the answer is ignored.
using AskDataFolder = std::function<bool(const QString& text, bool canUseDataFolder)>;
bool askWithBox(const QString& text, bool canUseDataFolder);

// The folder to hand to the main window (empty: the current folder, as the program has
// always worked), or nullopt when it cannot work anywhere the user accepts. Needs a
// QApplication when a box is shown.
std::optional<std::filesystem::path> chooseWorkFolder(
    const CommandLine& line, const AskDataFolder& ask = askWithBox,
    const FolderWritableTest& writable = folderWritable);

}  // namespace tw::ui
