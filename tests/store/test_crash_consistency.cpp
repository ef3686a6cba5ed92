// Crash consistency: a child process runs the real whole-file writes over and over (crm.txt of
// a few MB through the Save path with its check of what the file holds, the settings, the exit
// backup) and is killed with SIGKILL at
// a random moment, again and again. After every kill each file holds, byte for byte, its old
// or its new content, every backup copy is whole, and after the start-up's clean-up no
// temporary file is left.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/record_text.h"
#include "support/temp_dir.h"

using tw::test::joinRecords;

namespace tw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 250;

// A table of about 3 MB whose records depend on `seed`.
std::vector<std::string> table(char seed) {
    std::vector<std::string> records;
    for (int i = 0; i < 3000; ++i) {
        std::string r = "Contact " + std::to_string(i) + " " + seed + "\r\n";
        r.append(1000, static_cast<char>('a' + (i + seed) % 26));
        records.push_back(std::move(r));
    }
    return records;
}

// The settings text a save writes for the two states the child alternates between.
std::string settingsText(int version) {
    TempDir dir;
    CoreHarness h(dir.path());
    FakeSettingsWindow window;
    h.state.cfn = version + 1;
    h.state.backupNumber = 100 + version;
    SETTINGS("save", h.state, h.ctx, window);
    return readFile(dir / "tarnwick.ini");
}

// A file's bytes in one read (the suite's readFile goes byte by byte, slow in a sanitizer
// build for files of megabytes read 250 times).
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    std::string bytes(static_cast<size_t>(fs::file_size(file, ec)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool isTemporary(const fs::path& file) {
    return file.filename().string().find(".tarnwick-") != std::string::npos;
}

// Temporary files in the folders the writes use.
std::vector<fs::path> temporaries(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const fs::path& folder : {dir, dir / "backup"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (isTemporary(entry.path())) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

// The child: takes crm.txt as the program holds it after its start (the table loaded, what the
// file holds known), says it is ready, then saves the table, the settings and a backup copy,
// alternating two versions of each, until it is killed.
[[noreturn]] void writeUntilKilled(const fs::path& dir, int ready, unsigned startVersion,
                                   const std::vector<std::string> (&versions)[2],
                                   const FileFingerprint& onDisk) {
    CoreHarness h(dir);
    h.ctx.syncWrites = true;
    h.state.tableLoaded = true;
    h.state.contactFile = onDisk;
    CoreHarness settings(dir);
    settings.ctx.syncWrites = true;
    FakeSettingsWindow window;
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) {
        std::_Exit(2);
    }
    for (unsigned i = startVersion;; ++i) {
        const int v = static_cast<int>(i % 2);
        test::setRecords(h.state, versions[v]);
        if (saveRecordTable(h.state, h.ctx, "SAVECFN") != ContactWrite::Written) {
            std::_Exit(3);
        }
        settings.state.cfn = v + 1;
        settings.state.backupNumber = 100 + v;
        SETTINGS("save", settings.state, settings.ctx, window);
        SAVEBACK(h.state, h.ctx);
        if (!h.errorReport.reports.empty()) {
            std::_Exit(4);
        }
    }
}

TEST(CrashConsistency, EveryKillLeavesOldOrNewContentAndNoTemporaryFileAfterTheNextStart) {
    TempDir dir;
    fs::create_directory(dir / "backup");
    const std::vector<std::string> versions[2] = {table('A'), table('B')};
    const std::string contacts[2] = {joinRecords(versions[0]), joinRecords(versions[1])};
    const std::string settings[2] = {settingsText(0), settingsText(1)};
    FileFingerprint fingerprints[2];
    for (int v = 0; v < 2; ++v) {
        writeFile(dir / "crm.txt", contacts[v]);
        fingerprints[v] = readWholeFile(dir / "crm.txt").fingerprint;
    }
    writeFile(dir / "crm.txt", contacts[0]);
    int onDisk = 0;
    writeFile(dir / "tarnwick.ini", settings[0]);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 40000);
    int killsWithLeftovers = 0;
    int backupsChecked = 0;
    for (int round = 0; round < kKills; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            writeUntilKilled(dir.path(), pipeFds[1], static_cast<unsigned>(round), versions,
                             fingerprints[onDisk]);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        const bool ready = ::read(pipeFds[0], &byte, 1) == 1;
        ::close(pipeFds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(ready) << "kill " << round << ": the child ended before it was ready";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "kill " << round << ": the child stopped by itself, status " << status;

        const std::string crm = contentOf(dir / "crm.txt");
        ASSERT_TRUE(crm == contacts[0] || crm == contacts[1])
            << "kill " << round << ": crm.txt torn, " << crm.size() << " bytes";
        onDisk = crm == contacts[0] ? 0 : 1;
        const std::string ini = contentOf(dir / "tarnwick.ini");
        ASSERT_TRUE(ini == settings[0] || ini == settings[1])
            << "kill " << round << ": settings torn:\n"
            << ini;
        for (const auto& entry : fs::directory_iterator(dir / "backup")) {
            if (isTemporary(entry.path())) {
                continue;
            }
            const std::string copy = contentOf(entry.path());
            ASSERT_TRUE(copy == contacts[0] || copy == contacts[1])
                << "kill " << round << ": backup " << entry.path().filename() << " torn";
            fs::remove(entry.path());
            ++backupsChecked;
        }

        if (!temporaries(dir.path()).empty()) {
            ++killsWithLeftovers;
        }
        CoreHarness next(dir.path());
        removeStaleWrites(next.ctx, dir / "tarnwick.ini");
        const std::vector<fs::path> left = temporaries(dir.path());
        ASSERT_TRUE(left.empty()) << "kill " << round << ": " << left.front() << " left";
    }
    // The kills landed inside writes, not only between them.
    EXPECT_GT(killsWithLeftovers, 0);
    RecordProperty("kills", kKills);
    RecordProperty("kills_inside_a_write", killsWithLeftovers);
    RecordProperty("backups_checked", backupsChecked);
    std::cout << "survived " << kKills << " kills (" << killsWithLeftovers
              << " inside a write, leftovers removed at the next start), " << backupsChecked
              << " whole backup copies\n";
}

}  // namespace
}  // namespace tw::test
