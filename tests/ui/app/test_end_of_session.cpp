// The real program ended from outside: SIGTERM, SIGHUP and SIGINT end it through the close
// sequence (backup and settings written, exit code 0), also when more signals follow during
// the close; and two programs in one folder, the second saving after the first, which asks
// before it overwrites, and both closing in one second, which leaves two backup copies.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/contact_store.h"

#include "support/file_faults.h"
#include "support/spawn_args.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Waits for `done`, giving up after a minute so that a fault fails the test instead of hanging.
bool waitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program started in `cwd` without a display (offscreen) and without sound, with the
// signals it may be sent at their defaults, whatever the test runner ignores; its standard
// error goes to `errors`. Each "NAME=value" of `environment` replaces that variable.
class Child {
public:
    Child(const fs::path& exe, std::vector<std::string> args, const fs::path& cwd,
          const fs::path& home, const fs::path& errors = "/dev/null",
          const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {exe.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"HOME=" + home.string(),
                                        "XDG_RUNTIME_DIR=" + home.string(),
                                        "XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "XDG_DATA_HOME=" + (home / "data").string(),
                                        "PATH=/usr/bin:/bin",
                                        "QT_QPA_PLATFORM=offscreen",
                                        "PULSE_SERVER=unix:/nonexistent"};
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            env.push_back(std::string("ASAN_OPTIONS=") + asan);  // the sanitizer build's settings
        }
        for (const std::string& setting : environment) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            std::erase_if(env, [&name](const std::string& e) { return e.starts_with(name); });
            env.push_back(setting);
        }
        std::vector<char*> cargv = cStrings(argv);
        std::vector<char*> cenv = cStrings(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
            sigaddset(&defaults, sig);
        }
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        spawned_ = posix_spawn(&pid_, cargv[0], &actions, &attr, cargv.data(), cenv.data()) == 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool spawned() const { return spawned_; }
    bool running() const { return spawned_ && !status_; }
    pid_t pid() const { return pid_; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // True once the program has ended (its status is then in exitStatus()).
    bool ended() {
        if (!running()) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return !running();
    }
    // "exit 0", "exit 1", "signal 15", ...
    std::string exitStatus() const {
        if (!status_) {
            return "running";
        }
        return WIFEXITED(*status_) ? "exit " + std::to_string(WEXITSTATUS(*status_))
                                   : "signal " + std::to_string(WTERMSIG(*status_));
    }

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
    std::optional<int> status_;
};

// The lines of standard error that the program wrote itself (not the platform plugin's notes).
std::string programLines(const std::string& errors) {
    std::string lines;
    for (size_t at = 0; at < errors.size();) {
        size_t end = errors.find('\n', at);
        end = end == std::string::npos ? errors.size() : end + 1;
        if (errors.compare(at, 10, "tarnwick: ") == 0) {
            lines += errors.substr(at, end - at);
        }
        at = end;
    }
    return lines;
}

// The program copied into a folder of its own, so that its settings file lies there, and a
// working folder beside it.
class EndOfSession : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(dir.path(), fs::perms::owner_all);  // a valid XDG_RUNTIME_DIR
        fs::create_directories(dir / "bin");
        fs::create_directories(work);
        fs::copy_file(TARNWICK_EXE, exe);
    }
    TempDir dir;
    fs::path exe = dir / "bin" / "tarnwick";
    fs::path work = dir / "work";
};

TEST_F(EndOfSession, EachSignalEndsThroughTheCloseSequenceWithExitCodeZero) {
    // Large enough that the backup takes a while to write while more signals keep arriving.
    std::string records;
    for (int i = 0; i < 200000; ++i) {
        records += (i == 0 ? "" : "\r\n++++\r\n") + std::string("Contact ") + std::to_string(i) +
                   "\r\nNotes of many years, line after line of them";
    }
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool repeated : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (repeated ? ", sent again and again" : ""));
            fs::remove_all(work);
            fs::create_directories(work);
            fs::remove(dir / "bin" / "tarnwick.ini");
            writeFile(work / "crm.txt", records);

            Child program(exe, {}, work, dir.path());
            ASSERT_TRUE(program.spawned());
            // The backup folder is made during start-up, after the handlers are in place.
            ASSERT_TRUE(waitFor([&] { return fs::exists(work / "backup") || program.ended(); }));
            program.signal(sig);
            ASSERT_TRUE(waitFor([&] {
                if (repeated) {
                    program.signal(sig);
                    program.signal(SIGTERM);
                }
                return program.ended();
            })) << "the program did not end";

            EXPECT_EQ(program.exitStatus(), "exit 0");
            const std::vector<std::string> backups = listFolder(work / "backup");
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(backups[0].substr(0, 6), "crm_1_");
            EXPECT_TRUE(readFile(work / "backup" / backups[0]) == records)
                << "the backup copy was cut short";
            const std::string ini = readFile(dir / "bin" / "tarnwick.ini");
            EXPECT_NE(ini.find("BackupNumber= 1"), std::string::npos) << ini;
            EXPECT_NE(ini.find("Width="), std::string::npos) << ini;
        }
    }
}

// The signals whose disposition a process has, from /proc/<pid>/status: the mask on the line
// `key` ("SigIgn:", "SigCgt:"), bit n - 1 for signal n.
unsigned long long signalMask(pid_t pid, const std::string& key) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + key);
    if (at == std::string::npos) {
        return 0;
    }
    return std::stoull(status.substr(at + 1 + key.size()), nullptr, 16);
}

// A program started with a signal ignored (under nohup, or as a shell's background job with
// SIGINT ignored) keeps ignoring it: a hangup of the terminal or a Ctrl+C there does not close
// it. SIGTERM, the logout's signal, always ends it through the close sequence.
TEST_F(EndOfSession, ASignalIgnoredAtStartStaysIgnored) {
    const struct {
        const char* name;
        std::vector<std::string> launcher;  // run before the program, which it executes
        int sig;
        bool ignored;  // the program keeps the signal ignored (else it handles it)
    } cases[] = {
        {"nohup", {"/usr/bin/nohup"}, SIGHUP, true},
        {"SIGINT ignored by the shell",
         {"/bin/sh", "-c", "trap '' INT; exec \"$0\""},
         SIGINT,
         true},
        {"SIGTERM ignored by the shell",
         {"/bin/sh", "-c", "trap '' TERM; exec \"$0\""},
         SIGTERM,
         false},
        {"started plainly", {"/bin/sh", "-c", "exec \"$0\""}, SIGHUP, false},
    };
    const std::string records = "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work);
        writeFile(work / "crm.txt", records);
        std::vector<std::string> args(c.launcher.begin() + 1, c.launcher.end());
        args.push_back(exe.string());
        Child program(c.launcher.front(), args, work, dir.path());
        ASSERT_TRUE(program.spawned());
        // The backup folder is made during start-up, after the handlers are in place.
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "backup") || program.ended(); }));
        ASSERT_FALSE(program.ended()) << program.exitStatus();
        const unsigned long long bit = 1ULL << (c.sig - 1);
        EXPECT_EQ((signalMask(program.pid(), "SigIgn:") & bit) != 0, c.ignored);
        EXPECT_EQ((signalMask(program.pid(), "SigCgt:") & bit) != 0, !c.ignored);
        if (c.ignored) {
            program.signal(c.sig);  // discarded by the kernel: the program runs on
        }
        program.signal(SIGTERM);
        ASSERT_TRUE(waitFor([&] { return program.ended(); })) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), "exit 0");
        const std::vector<std::string> backups = listFolder(work / "backup");
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(readFile(work / "backup" / backups[0]), records);
    }
}

// An X server of the test's own (Xvfb on a free display), ended with the object.
class XServer {
public:
    XServer() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "3",  "-screen", "0",
                                         "800x600x24",    "-nolisten",  "tcp"};
        std::vector<char*> cargv = cStrings(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned =
            posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (spawned && ::read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(ready[0]);
        if (!spawned) {
            pid_ = 0;
        } else if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// A logout through the X session manager: its save request (SaveYourself of a shutdown) ends
// the program through the close sequence, backup and settings written, with no signal after
// it. The real program on an X server, a minimal session manager of the test's own.
TEST_F(EndOfSession, TheSessionManagersSaveRequestEndsThroughTheCloseSequence) {
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "no Xvfb";
    }
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const fs::path sm = dir / "sm";
    fs::create_directories(sm);
    Child manager(TARNWICK_SESSION_MANAGER, {sm.string()}, dir.path(), dir.path());
    ASSERT_TRUE(manager.spawned());
    ASSERT_TRUE(waitFor([&] { return fs::exists(sm / "sm.address") || manager.ended(); }));
    ASSERT_TRUE(fs::exists(sm / "sm.address")) << "the session manager did not start";

    const std::string records = "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh";
    writeFile(work / "crm.txt", records);
    const fs::path errors = dir / "stderr.txt";
    Child program(exe, {}, work, dir.path(), errors,
                  {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display(),
                   "SESSION_MANAGER=" + readFile(sm / "sm.address")});
    ASSERT_TRUE(program.spawned());
    ASSERT_TRUE(waitFor([&] {
        return (fs::exists(work / "backup") && fs::exists(sm / "sm.registered")) || program.ended();
    }));
    ASSERT_FALSE(program.ended()) << program.exitStatus() << "\n" << readFile(errors);
    ASSERT_TRUE(listFolder(work / "backup").empty());

    writeFile(sm / "sm.save", "");
    // The program ends inside the request, or answers it once its files are written.
    ASSERT_TRUE(waitFor([&] { return fs::exists(sm / "sm.done") || program.ended(); }));
    const std::vector<std::string> backups = listFolder(work / "backup");
    ASSERT_EQ(backups.size(), 1u) << "the save request wrote no backup";
    EXPECT_EQ(readFile(work / "backup" / backups[0]), records);
    EXPECT_NE(readFile(dir / "bin" / "tarnwick.ini").find("BackupNumber= 1"), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return program.ended(); })) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), "exit 0");
}

// A logout while a message box is open inside a command (Save All's "Update All CRM Data?",
// or the runtime-error report of a save that another program's lock made fail): the close
// sequence runs inside the box's loop and the program ends there, exit code 0, without going
// on with the command or taking the box's closing for an answer.
TEST_F(EndOfSession, ASignalWhileABoxIsOpenEndsWithoutGoingOnWithTheCommand) {
    const std::string records = "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh";
    for (const char* request : {"saveall", "save"}) {
        SCOPED_TRACE(request);
        fs::remove_all(work);
        fs::create_directories(work);
        writeFile(work / "crm.txt", records);
        Child program(TARNWICK_INSTANCE, {work.string(), "a", "real-boxes"}, work, dir.path());
        ASSERT_TRUE(program.spawned());
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.ready") || program.ended(); }));
        std::optional<HeldLock> other;
        if (std::string(request) == "save") {
            other.emplace(work / "crm.txt");  // the save fails: the error report opens
            ASSERT_TRUE(other->locked());
        }
        writeFile(work / ("a." + std::string(request)), "");
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.asking") || program.ended(); }));
        program.signal(SIGTERM);
        ASSERT_TRUE(waitFor([&] { return program.ended(); }));
        other.reset();
        EXPECT_EQ(program.exitStatus(), "exit 0");
        const std::string table = std::string(request) == "save"
                                      ? "Ada Quell\r\nDallas, Texas - a\r\n++++\r\nTobin Marsh"
                                      : records;
        EXPECT_EQ(readFile(work / "backup" / "crm_1_03-07-2024_14.05.09.txt"), table);
        EXPECT_NE(readFile(work / "tarnwick.ini").find("BackupNumber= 1"), std::string::npos);
        EXPECT_EQ(readFile(work / "crm.txt"), records);
        EXPECT_FALSE(fs::exists(work / "a.saved")) << "the command did not go on";
    }
}

// A session end while the editor holds typed text that backup/ cannot take (a plain file stands
// in its place): the same file goes to the user's data folder and standard error says where;
// when that cannot be written either, standard error says the text is lost and the exit code
// is 1. The settings are written all the same.
TEST_F(EndOfSession, TypedTextThatBackupCannotTakeGoesToTheDataFolder) {
    const fs::path dataFolder = dir / "data" / "org.tarnwick.Tarnwick";
    const std::string kept = "Ada Quell\r\nDallas, Texas - a";
    // Where backup/ cannot take the typed text it cannot take the exit backup either.
    const std::string noBackup = "tarnwick: the exit backup could not be written to backup/\n";
    const struct {
        const char* name;
        int sig;
        bool backupFolder;  // backup/ stays a folder
        bool dataFolder;    // the user's data folder can be made
        const char* exit;
        std::string errorLine;
    } cases[] = {
        {"backup/ takes it", SIGTERM, true, true, "exit 0", ""},
        {"the data folder takes it", SIGTERM, false, true, "exit 0",
         "tarnwick: the changed text could not be kept in backup/; it was kept in " +
             (dataFolder / "unsaved_03-07-2024_14.05.09.txt").string() + "\n" + noBackup},
        {"the data folder takes it, Ctrl+C", SIGINT, false, true, "exit 0",
         "tarnwick: the changed text could not be kept in backup/; it was kept in " +
             (dataFolder / "unsaved_03-07-2024_14.05.09.txt").string() + "\n" + noBackup},
        {"nowhere takes it", SIGTERM, false, false, "exit 1",
         "tarnwick: the changed text could not be kept in backup/ or in " + dataFolder.string() +
             "; it is lost\n" + noBackup},
        {"nowhere takes it, a hangup", SIGHUP, false, false, "exit 1",
         "tarnwick: the changed text could not be kept in backup/ or in " + dataFolder.string() +
             "; it is lost\n" + noBackup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::remove_all(dir / "data");
        fs::create_directories(work);
        if (!c.dataFolder) {
            writeFile(dir / "data", "not a folder");
        }
        writeFile(work / "crm.txt", "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh");
        const fs::path errors = dir / "stderr.txt";
        Child program(TARNWICK_INSTANCE, {work.string(), "a", "real-boxes"}, work, dir.path(),
                      errors);
        ASSERT_TRUE(program.spawned());
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.ready") || program.ended(); }));
        writeFile(work / "a.type", "");
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.typed") || program.ended(); }));
        if (!c.backupFolder) {
            fs::remove_all(work / "backup");
            writeFile(work / "backup", "not a folder");
        }
        program.signal(c.sig);
        ASSERT_TRUE(waitFor([&] { return program.ended(); })) << "the program did not end";

        EXPECT_EQ(program.exitStatus(), c.exit);
        EXPECT_EQ(programLines(readFile(errors)), c.errorLine);
        if (c.backupFolder) {
            EXPECT_EQ(readFile(work / "backup" / "unsaved_03-07-2024_14.05.09.txt"), kept);
        }
        if (c.dataFolder && !c.backupFolder) {
            EXPECT_EQ(listFolder(dataFolder),
                      std::vector<std::string>{"unsaved_03-07-2024_14.05.09.txt"});
            EXPECT_EQ(readFile(dataFolder / "unsaved_03-07-2024_14.05.09.txt"), kept);
        } else if (c.backupFolder) {
            EXPECT_FALSE(fs::exists(dataFolder)) << "nothing goes there when backup/ takes it";
        }
        EXPECT_NE(readFile(work / "tarnwick.ini").find("BackupNumber= 1"), std::string::npos);
    }
}

// A session end with backup/ unusable and nothing typed: the exit backup is not written, and
// standard error says so; the settings are still written and the exit code stays 0.
TEST_F(EndOfSession, AnExitBackupThatCannotBeWrittenIsNamedOnStandardError) {
    const struct {
        const char* name;
        bool backupFolder;
        std::string errorLine;
    } cases[] = {
        {"backup/ takes it", true, ""},
        {"backup/ is a file", false, "tarnwick: the exit backup could not be written to backup/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work);
        writeFile(work / "crm.txt", "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh");
        const fs::path errors = dir / "stderr.txt";
        Child program(TARNWICK_INSTANCE, {work.string(), "a", "real-boxes"}, work, dir.path(),
                      errors);
        ASSERT_TRUE(program.spawned());
        ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.ready") || program.ended(); }));
        if (!c.backupFolder) {
            fs::remove_all(work / "backup");
            writeFile(work / "backup", "not a folder");
        }
        program.signal(SIGTERM);
        ASSERT_TRUE(waitFor([&] { return program.ended(); })) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), "exit 0");
        EXPECT_EQ(programLines(readFile(errors)), c.errorLine);
        EXPECT_EQ(fs::is_directory(work / "backup") && !listFolder(work / "backup").empty(),
                  c.backupFolder);
        EXPECT_NE(readFile(work / "tarnwick.ini").find("BackupNumber= 1"), std::string::npos);
    }
}

// Two programs in one folder, through request files (see instance_helper.cpp).
TEST_F(EndOfSession, TwoProgramsInOneFolder) {
    writeFile(work / "crm.txt", "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh");
    Child a(TARNWICK_INSTANCE, {work.string(), "a"}, work, dir.path());
    Child b(TARNWICK_INSTANCE, {work.string(), "b"}, work, dir.path());
    ASSERT_TRUE(a.spawned() && b.spawned());
    ASSERT_TRUE(
        waitFor([&] { return fs::exists(work / "a.ready") && fs::exists(work / "b.ready"); }));

    writeFile(work / "a.save", "");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.saved") || a.ended(); }));
    EXPECT_EQ(readFile(work / "a.saved"), "Ada Quell saved") << "the first save asks nothing";
    const std::string firstSave = "Ada Quell\r\nDallas, Texas - a\r\n++++\r\nTobin Marsh";
    EXPECT_EQ(readFile(work / "crm.txt"), firstSave);

    // The second program still holds what it read at its start: it asks (answered Overwrite),
    // keeps the first program's version and writes its own.
    writeFile(work / "b.save", "");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work / "b.saved") || b.ended(); }));
    EXPECT_EQ(readFile(work / "b.saved"), std::string(kChangedFileQuestion) + "\nAda Quell saved");
    const std::string secondSave = "Ada Quell\r\nDallas, Texas - b\r\n++++\r\nTobin Marsh";
    EXPECT_EQ(readFile(work / "crm.txt"), secondSave);
    EXPECT_EQ(readFile(work / "backup" / "crm_changed_03-07-2024_14.05.09.txt"), firstSave);

    // Both close in the same second with the same backup number: two copies, neither replaced.
    writeFile(work / "a.close", "");
    writeFile(work / "b.close", "");
    ASSERT_TRUE(waitFor([&] { return a.ended() && b.ended(); }));
    EXPECT_EQ(a.exitStatus(), "exit 0");
    EXPECT_EQ(b.exitStatus(), "exit 0");
    EXPECT_EQ(
        listFolder(work / "backup"),
        (std::vector<std::string>{"crm_1_03-07-2024_14.05.09.txt", "crm_2_03-07-2024_14.05.09.txt",
                                  "crm_changed_03-07-2024_14.05.09.txt"}));
    const std::string one = readFile(work / "backup" / "crm_1_03-07-2024_14.05.09.txt");
    const std::string two = readFile(work / "backup" / "crm_2_03-07-2024_14.05.09.txt");
    EXPECT_TRUE((one == firstSave && two == secondSave) || (one == secondSave && two == firstSave))
        << one << "\n--\n"
        << two;
}

// Two programs in one folder, each saving another record, the outside-change question answered
// Merge: crm.txt ends with both edits, and each window with the records of both.
TEST_F(EndOfSession, TwoProgramsInOneFolderMergeEachOthersEdits) {
    writeFile(work / "crm.txt", "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh");
    Child a(TARNWICK_INSTANCE, {work.string(), "a", "merge"}, work, dir.path());
    Child b(TARNWICK_INSTANCE, {work.string(), "b", "merge"}, work, dir.path());
    ASSERT_TRUE(a.spawned() && b.spawned());
    ASSERT_TRUE(
        waitFor([&] { return fs::exists(work / "a.ready") && fs::exists(work / "b.ready"); }));

    // A request that names a row is written whole under another name first, so the program
    // never reads it half-written.
    auto request = [&](const std::string& name, const std::string& row) {
        writeFile(work / (name + ".part"), row);
        fs::rename(work / (name + ".part"), work / name);
    };
    request("a.save", "1");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work / "a.saved") || a.ended(); }));
    EXPECT_EQ(readFile(work / "a.saved"), "Ada Quell saved");
    request("b.save", "2");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work / "b.saved") || b.ended(); }));
    EXPECT_EQ(readFile(work / "b.saved"),
              std::string(kChangedFileQuestion) +
                  "\nTobin Marsh - b saved; Merged the other program's crm.txt: 1 record taken, 0 "
                  "kept in both versions");
    const std::string both = "Ada Quell\r\nDallas, Texas - a\r\n++++\r\nTobin Marsh - b";
    EXPECT_EQ(readFile(work / "crm.txt"), both);
    EXPECT_FALSE(fs::exists(work / "backup" / "crm_changed_03-07-2024_14.05.09.txt"))
        << "a merge keeps no outside version: nothing of it is lost";

    writeFile(work / "a.close", "");
    writeFile(work / "b.close", "");
    ASSERT_TRUE(waitFor([&] { return a.ended() && b.ended(); }));
    EXPECT_EQ(a.exitStatus(), "exit 0");
    EXPECT_EQ(b.exitStatus(), "exit 0");
    // b's window holds the merged table, so its exit backup has both edits.
    const std::string one = readFile(work / "backup" / "crm_1_03-07-2024_14.05.09.txt");
    const std::string two = readFile(work / "backup" / "crm_2_03-07-2024_14.05.09.txt");
    EXPECT_TRUE(one == both || two == both) << one << "\n--\n" << two;
}

}  // namespace
}  // namespace tw::test
