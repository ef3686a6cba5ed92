// The command line: what each form asks for, the real program's answers to --help, --version
// and bad options without a display, and the folder it works in.

#include "ui/app/command_line.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>

#include "support/spawn_args.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "ui/app/work_folder.h"
#include "ui/shared/program_identity.h"

// Tests start-up at three levels: the argument parser called directly, the built program spawned
// as a child with its output read through pipes, and the functions that pick and check the working
// folder, run on temporary folders. Most tests are tables of cases looped under SCOPED_TRACE, so a
// failure names its row. For the spawned cases, runProgram starts the child, slurp drains each
// pipe to its end, and the exit code is collected last. The folder tests depend on process-wide
// state, the XDG variables and the current folder, which has to be set before the calls and undone
// afterwards.
extern char** environ;

namespace tw::ui {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

// With --import the arguments are files, named from the current folder; none is a plain start.
TEST(CommandLine, ImportNamesTheFilesAndKeepsTheFolderRule) {
    struct Case {
        QStringList args;
        Action action;
        QStringList files;
        bool dataFolder;
    };
    // Relative names are expected joined to this folder and absolute ones unchanged: "b c.vcf"
    // becomes here + "/b c.vcf", while "/tmp/a.vcf" stays as it is.
    const QString here = QDir::currentPath();
    // The place of --import does not matter: "phone.vcf --import --data-folder" still yields one
    // file and the data folder. After "--" a leading dash belongs to the name, so "-odd.vcf" is a
    // file. An empty name is an error, --help wins over the import, and --import=a.vcf fails
    // because the option itself takes no value.
    const std::vector<Case> cases = {
        {{"--import", "phone.vcf"}, Action::Run, {here + "/phone.vcf"}, false},
        {{"--import", "/tmp/a.vcf", "b c.vcf"},
         Action::Run,
         {"/tmp/a.vcf", here + "/b c.vcf"},
         false},
        {{"--data-folder", "--import", "/media/x/Contacts.VCF"},
         Action::Run,
         {"/media/x/Contacts.VCF"},
         true},
        {{"phone.vcf", "--import", "--data-folder"}, Action::Run, {here + "/phone.vcf"}, true},
        {{"--data-folder", "--import"}, Action::Run, {}, true},
        {{"--import"}, Action::Run, {}, false},
        {{"--import", "--", "-odd.vcf"}, Action::Run, {here + "/-odd.vcf"}, false},
        {{"--import", ""}, Action::Error, {}, false},
        {{"--import", "--help"}, Action::Help, {}, false},
        {{"--import=a.vcf"}, Action::Error, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The program's name comes first, as in argv. The parser must not count it as an argument,
        // or the plain "--import" row would list a file.
        const CommandLine line = parseCommandLine(QStringList{"tarnwick"} + c.args);
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        EXPECT_EQ(line.importFiles, c.files);
        EXPECT_EQ(line.dataFolder, c.dataFolder);
        // Arguments given with --import must not turn up as the working folder as well, and the
        // error and help rows leave it empty too.
        EXPECT_TRUE(line.folder.isEmpty());
    }
}

TEST(CommandLine, EachFormAsksForItsAction) {
    struct Case {
        QStringList args;
        Action action;
        QString folder;
        bool dataFolder;
    };
    // No argument and one empty argument differ: the first is a plain start, the second an error.
    // Rows that do not end in Run expect an empty folder and no data folder, even when the
    // arguments named one, as in "notes --help" or "--data-folder a".
    const std::vector<Case> cases = {
        {{}, Action::Run, "", false},
        {{"notes"}, Action::Run, "notes", false},
        {{"/home/ann/My Contacts"}, Action::Run, "/home/ann/My Contacts", false},
        {{"--data-folder"}, Action::Run, "", true},
        {{"--", "-odd name"}, Action::Run, "-odd name", false},
        {{"--help"}, Action::Help, "", false},
        {{"-h"}, Action::Help, "", false},
        {{"notes", "--help"}, Action::Help, "", false},
        {{"--version"}, Action::Version, "", false},
        {{"-v"}, Action::Version, "", false},
        {{"--bogus"}, Action::Error, "", false},
        {{"-x"}, Action::Error, "", false},
        {{"--help-all"}, Action::Error, "", false},
        {{"--data-folder=x"}, Action::Error, "", false},
        {{"a", "b"}, Action::Error, "", false},
        {{"--data-folder", "a"}, Action::Error, "", false},
        {{""}, Action::Error, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = parseCommandLine(QStringList{"tarnwick"} + c.args);
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        EXPECT_EQ(line.folder, c.folder);
        EXPECT_EQ(line.dataFolder, c.dataFolder);
        // Text and action go together: a plain run has nothing to print, while help, version and
        // error must each bring their text.
        EXPECT_EQ(line.text.isEmpty(), c.action == Action::Run);
    }
}

// What one run of the program left behind. An exitCode still at -1 means that it never started,
// which matches no expected code.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Takes over `fd` and closes it. End of file comes only once every write end of the pipe is
// closed, so the caller must close its own copy first or this waits forever. A read error ends the
// loop just as end of file does.
std::string slurp(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// Runs the real program in `cwd` with HOME at `home` and no display of any kind.
ProgramRun runProgram(const std::vector<std::string>& args, const fs::path& cwd,
                      const fs::path& home, const std::vector<std::string>& moreEnv = {}) {
    // The child gets this list and `moreEnv`, nothing of the test runner's environment, so a
    // DISPLAY or WAYLAND_DISPLAY set there cannot reach it.
    std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                    "XDG_RUNTIME_DIR=" + home.string()};
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    std::vector<std::string> argv = {TARNWICK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv = test::cStrings(argv);
    std::vector<char*> cenv = test::cStrings(env);

    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child has no use for the read ends. The file actions run in the order they were added,
    // all of them before the program is executed.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // The folder changes in the child alone, so the test process keeps its own current folder.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // posix_spawn returns the error number itself, and 0 means that the child was started.
    const int spawned = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    // Both pipes are small for these answers, so reading one after the other cannot block.
    run.out = slurp(out[0]);
    run.err = slurp(err[0]);
    // Checked only after both reads, so that slurp has closed the read ends on this path too. With
    // no child holding the write ends, both reads end at once.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << cargv[0];
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is reported the way a shell does it: SIGABRT, signal 6, gives 134. An
    // abort therefore cannot pass for an ordinary exit code such as 1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(CommandLine, TheProgramAnswersWithoutADisplayAndCreatesNoFiles) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string outStart;  // what standard output starts with
        std::string errPart;   // what standard error holds ("" : nothing at all)
    };
    // Answers that were asked for go to standard output with code 0; usage errors go to standard
    // error with code 2.
    const std::vector<Case> cases = {
        {{"--help"},
         0,
         "Usage: tarnwick [options] [folder]\n       tarnwick [--data-folder] --import "
         "file...\n",
         ""},
        {{"-h"}, 0, "Usage: tarnwick", ""},
        {{"--version"}, 0, std::string("Tarnwick ") + kProgramVersion + "\n", ""},
        {{"--bogus"}, 2, "", "tarnwick: Unknown option 'bogus'."},
        {{"-q", "notes"}, 2, "", "Try 'tarnwick --help' for more information."},
        {{"one", "two"}, 2, "", "Only one folder can be given"},
        {{"--data-folder", "notes"}, 2, "", "cannot be given together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        test::TempDir cwd;
        test::TempDir home;
        const ProgramRun run = runProgram(c.args, cwd.path(), home.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // rfind with position 0 tests for a prefix. An empty outStart matches any output, so the
        // error rows rely on the check for empty output below.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find(c.args.front() == "--version" ? "Tarnwick" : "--data-folder"),
                      std::string::npos);
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        }
        EXPECT_TRUE(test::listFolder(cwd.path()).empty()) << "files in the current folder";
        EXPECT_TRUE(test::listFolder(home.path()).empty()) << "files in the home folder";
    }
}

// Points the user's folders into a temporary home for one test.
// Started without a display to show the window on, the program says so and ends with code 1,
// instead of Qt's abort, and leaves no files.
TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndCreatesNoFiles) {
    struct Case {
        std::vector<std::string> env;
        std::string errPart;
    };
    // An empty DISPLAY counts as none at all. A display that is named but cannot be opened must
    // appear in the message, also when the session type says Wayland.
    const std::vector<Case> cases = {
        {{}, "no display to show the window on"},
        {{"DISPLAY="}, "no display to show the window on"},
        {{"DISPLAY=:987"}, "cannot open the display \":987\""},
        {{"DISPLAY=:987", "QT_QPA_PLATFORM=xcb"}, "cannot open the display \":987\""},
        // A Wayland session without a compositor's socket here, or without Qt's Wayland support.
        {{"WAYLAND_DISPLAY=wayland-987"}, "no display to show the window on"},
        {{"QT_QPA_PLATFORM=wayland"}, "no display to show the window on"},
        {{"XDG_SESSION_TYPE=wayland", "DISPLAY=:987"}, "cannot open the display \":987\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? std::string("no DISPLAY") : c.env.front());
        test::TempDir cwd;
        test::TempDir home;
        const ProgramRun run = runProgram({}, cwd.path(), home.path(), c.env);
        // Code 1 keeps a missing display apart from the usage errors, which end with 2.
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        EXPECT_TRUE(test::listFolder(cwd.path()).empty()) << "files in the current folder";
        EXPECT_TRUE(test::listFolder(home.path()).empty()) << "files in the home folder";
    }
}

// GoogleTest builds a new fixture object for each test, so both temporary folders are fresh and
// already exist when SetUp puts their paths into the environment.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setProgramIdentity();
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    }
    // The environment belongs to the whole process, so without this later tests would still be
    // pointed at this test's temporary home.
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Fills a CommandLine by hand, so the folder tests do not depend on the parser.
    static CommandLine line(QString folder, bool dataFolder = false) {
        CommandLine l;
        l.folder = std::move(folder);
        l.dataFolder = dataFolder;
        return l;
    }

    test::TempDir home;
    test::TempDir current;
};

TEST_F(WorkFolderTest, UserFoldersAreNamedAfterTheDesktopId) {
    // The id is expected directly below the XDG folder, with no further level between them.
    EXPECT_EQ(userDataFolder(), home / "data" / kDesktopId);
    EXPECT_EQ(userConfigFolder(), home / "config" / kDesktopId);
}

TEST_F(WorkFolderTest, TheFolderAskedForIsResolvedAndCreated) {
    test::writeFile(current / "file.txt", "x");
    const fs::path data = home / "data" / kDesktopId;
    struct Case {
        CommandLine line;
        bool writable;
        fs::path path;
        std::string problemPart;  // "" : usable
    };
    // The top folder is refused even though the check calls it writable. "notes/2025/" comes back
    // without its trailing slash, and file.txt serves two rows: as the folder itself, and as a
    // parent in which nothing can be created.
    const std::vector<Case> cases = {
        {line(""), true, current.path(), ""},
        {line("notes/2024"), true, current / "notes" / "2024", ""},
        {line("notes/2025/"), true, current / "notes" / "2025", ""},
        {line(QString::fromStdString((current / "abs").string())), true, current / "abs", ""},
        {line("", true), true, data, ""},
        {line("/"), true, "/", "top folder"},
        {line("file.txt"), true, current / "file.txt", "not a folder"},
        {line("file.txt/sub"), true, current / "file.txt" / "sub", "cannot be created"},
        {line("locked"), false, current / "locked", "may not save files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.folder.toStdString() + (c.line.dataFolder ? "--data-folder" : ""));
        // The base folder and the writability check are passed in. Relative names therefore
        // resolve without changing the process's folder, and the "locked" row needs no real
        // permissions, which root would ignore.
        const WorkFolder work = prepareWorkFolder(c.line, data, current.path(),
                                                  [&c](const fs::path&) { return c.writable; });
        // The path is expected in the failing rows too, not only for a usable folder.
        EXPECT_EQ(work.path, c.path);
        EXPECT_EQ(work.isDataFolder, c.line.dataFolder);
        if (c.problemPart.empty()) {
            EXPECT_EQ(work.problem, "");
            EXPECT_TRUE(fs::is_directory(c.path)) << "created when missing";
        } else {
            EXPECT_NE(work.problem.find(c.problemPart), std::string::npos) << work.problem;
        }
    }
}

TEST_F(WorkFolderTest, AFolderThatCannotBeUsedOffersTheDataFolder) {
    const fs::path data = home / "data" / kDesktopId;
    struct Case {
        const char* name;
        CommandLine line;
        bool dataWritable;
        bool answer;
        bool asked;
        bool offered;
        std::optional<fs::path> result;
    };
    // In the last two rows the box appears but has nothing to offer, so even a yes gives no
    // folder. The plain start yields an empty path, not the current folder's name.
    const std::vector<Case> cases = {
        {"usable folder", line("notes"), true, false, false, false, current / "notes"},
        {"current folder", line(""), true, false, false, false, fs::path()},
        {"data folder", line("", true), true, false, false, false, data},
        {"root, yes", line("/"), true, true, true, true, data},
        {"root, quit", line("/"), true, false, true, true, std::nullopt},
        {"root, data folder unusable", line("/"), false, true, true, false, std::nullopt},
        {"data folder unusable", line("", true), false, true, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without the data folder, so none profits from one that an earlier row
        // created.
        fs::remove_all(data);
        const fs::path previous = fs::current_path();
        // chooseWorkFolder is given no base folder, so "notes" resolves against the process's
        // current folder. It is switched just for the call and put back before the checks.
        fs::current_path(current.path());
        QString shown;
        bool offered = false;
        const auto chosen = chooseWorkFolder(
            c.line,
            [&](const QString& text, bool canUseDataFolder) {
                shown = text;
                offered = canUseDataFolder;
                return c.answer;
            },
            [&](const fs::path& p) {
                // Refuses only paths containing "/data", and only in rows where dataWritable is
                // false. The "/" rows thus fail for being the top folder, not for lack of write
                // access.
                return p.string().find("/data") == std::string::npos || c.dataWritable;
            });
        fs::current_path(previous);
        EXPECT_EQ(chosen, c.result);
        // `shown` is filled only by the question callback, so an empty text means that the user
        // was not asked.
        EXPECT_EQ(!shown.isEmpty(), c.asked);
        EXPECT_EQ(offered, c.offered);
        if (c.asked) {
            // The box names the folder it could not use, and the one it offers.
            EXPECT_TRUE(shown.contains("\n/\n") ||
                        shown.contains(QString::fromStdString(data.string())))
                << shown.toStdString();
            if (c.offered) {
                EXPECT_TRUE(shown.contains(QString::fromStdString(data.string())));
            }
        }
    }
}

// A folder is usable when the user may create files in it, or when it refuses new files but
// holds crm.txt, searchterms.txt and backup/, each writable (rewritten in place). Judged as an
// ordinary user, since root may write anywhere.
TEST(FolderWritable, AReadOnlyFolderIsUsableWhenItsFilesAreWritable) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool withContacts, withHistory, withBackup;
        mode_t fileMode;
        bool usable;
    };
    // One row has everything in place and is usable; each row after it spoils one condition, so a
    // check that was dropped shows up as its own failure.
    const Case cases[] = {
        {"writable folder, empty", 0777, false, false, false, 0666, true},
        {"read-only folder, empty", 0555, false, false, false, 0666, false},
        {"read-only folder, all three writable", 0555, true, true, true, 0666, true},
        {"read-only folder, files read-only", 0555, true, true, true, 0444, false},
        {"read-only folder, no backup folder", 0555, true, true, false, 0666, false},
        {"read-only folder, no search history", 0555, true, false, true, 0666, false},
        {"read-only folder, no crm.txt", 0555, false, true, true, 0666, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer folder is opened to everyone so that the ordinary user can pass through it to
        // "shared", the folder under test.
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        const fs::path folder = dir / "shared";
        fs::create_directory(folder);
        for (const auto& [wanted, name] :
             {std::pair{c.withContacts, "crm.txt"}, std::pair{c.withHistory, "searchterms.txt"}}) {
            if (wanted) {
                // Written first and restricted afterwards, since a file of mode 0444 could not be
                // opened for writing by an ordinary user. The folder's own mode comes last for the
                // same reason: 0555 would stop new entries.
                std::ofstream(folder / name) << "x";
                ::chmod((folder / name).c_str(), c.fileMode);
            }
        }
        if (c.withBackup) {
            // A folder needs the execute bits to be entered, so file mode 0666 maps to 0777 here
            // and 0444 to 0555.
            fs::create_directory(folder / "backup");
            ::chmod((folder / "backup").c_str(), c.fileMode == 0666 ? 0777 : 0555);
        }
        ::chmod(folder.c_str(), c.folderMode);
        // The answer comes back as a number, 1 for usable and 0 for not; any other value fails the
        // comparison in either kind of row.
        const int usable = test::runUnprivileged([&] { return folderWritable(folder) ? 1 : 0; });
        ::chmod(folder.c_str(), 0777);
        EXPECT_EQ(usable, c.usable ? 1 : 0);
    }
}

}  // namespace
}  // namespace tw::ui
