// Write faults as a table: each fault under each whole-file write the program makes (Save of
// crm.txt, the exit backup, the search history, the settings). Each is reported as designed
// (the runtime-error report with its number, or silence for the settings), the old file stays
// whole, no temporary file is left, and once the fault is gone the next write succeeds.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_seam.h"
#include "common/runtime_error.h"
#include "search/search_history.h"
#include "settings/settings.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "support/fake_widgets.h"
#include "support/fakes.h"
#include "support/file_faults.h"
#include "support/record_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The files the writes replace, and what they hold before the fault.
constexpr const char* kOldContacts = "Old\r\nrecord\r\n++++\r\nSecond";
constexpr const char* kOldHistory = "old term";
constexpr const char* kOldSettings = "[All]\r\nCFN= 2\r\n";

enum class Write { Save, Backup, History, Settings };

const char* nameOf(Write w) {
    switch (w) {
        case Write::Save:
            return "Save (SAVECFN)";
        case Write::Backup:
            return "backup (SAVEBACK)";
        case Write::History:
            return "history (ADDSEARC)";
        case Write::Settings:
            return "settings (SETTINGS)";
    }
    return "";
}

// The file each write replaces (the backup writes a new file in backup/).
fs::path targetOf(Write w, const fs::path& dir) {
    switch (w) {
        case Write::Save:
            return dir / "crm.txt";
        case Write::Backup:
            return dir / "backup";
        case Write::History:
            return dir / "searchterms.txt";
        case Write::Settings:
            return dir / "tarnwick.ini";
    }
    return {};
}

// A folder holding the three files, as a run leaves them, and the backup folder.
void lay(const fs::path& dir) {
    writeFile(dir / "crm.txt", kOldContacts);
    writeFile(dir / "searchterms.txt", kOldHistory);
    writeFile(dir / "tarnwick.ini", kOldSettings);
    fs::create_directory(dir / "backup");
}

// Runs one write as the program does and returns the error number reported (0: none).
int runWrite(Write w, const fs::path& dir) {
    CoreHarness h(dir);
    h.ctx.syncWrites = true;
    FakeSearchBox box;
    FakeSettingsWindow window;
    switch (w) {
        case Write::Save:
            test::setRecords(h.state, {"New", "table"});
            h.state.tableLoaded = true;
            h.state.contactFile = readWholeFile(dir / "crm.txt").fingerprint;
            saveRecordTable(h.state, h.ctx, "SAVECFN");
            break;
        case Write::Backup:
            test::setRecords(h.state, {"New", "table"});
            SAVEBACK(h.state, h.ctx);
            break;
        case Write::History:
            h.state.history = kOldHistory;
            h.state.searchTerm = "new term";
            ADDSEARC(h.state, h.ctx, box);
            break;
        case Write::Settings:
            SETTINGS("save", h.state, h.ctx, window);
            break;
    }
    if (h.errorReport.reports.empty()) {
        return 0;
    }
    for (int n = 1; n < 100; ++n) {
        const std::string_view procedures[] = {"SAVECFN", "SAVEBACK", "ADDSEARC", "LOADCOMB"};
        for (std::string_view p : procedures) {
            if (h.errorReport.reports.front() == runtimeErrorText(n, p)) {
                return n;
            }
        }
    }
    return -1;
}

// True when the file the write replaces still holds its old content (the backup folder: no
// copy in it).
bool oldContentKept(Write w, const fs::path& dir) {
    switch (w) {
        case Write::Save:
            return readFile(dir / "crm.txt") == kOldContacts;
        case Write::History:
            return readFile(dir / "searchterms.txt") == kOldHistory;
        case Write::Settings:
            return readFile(dir / "tarnwick.ini") == kOldSettings;
        case Write::Backup: {
            std::error_code ec;
            return !fs::is_directory(dir / "backup") || fs::is_empty(dir / "backup", ec);
        }
    }
    return false;
}

bool temporaryLeft(const fs::path& dir) {
    for (const fs::path& folder : {dir, dir / "backup"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (e.path().filename().string().find(".tarnwick-") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// A fault: made before the write and taken away after it (the destructor of what `make`
// returns); runs the write as an ordinary user when `unprivileged`.
struct Fault {
    const char* name;
    std::function<std::shared_ptr<void>(const fs::path& dir, Write w)> make;
    bool unprivileged = false;
};

// Another process holding an exclusive lock on `file` until the returned object goes.
std::shared_ptr<void> lockInAnotherProcess(const fs::path& file) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        return nullptr;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(release[1]);  // or the read below never sees the end
        ::close(ready[0]);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        char byte;
        [[maybe_unused]] const ssize_t r = ::read(release[0], &byte, 1);
        std::_Exit(0);
    }
    char ok = 0;
    [[maybe_unused]] const ssize_t r = ::read(ready[0], &ok, 1);
    EXPECT_EQ(ok, 1) << "the other process could not lock " << file;
    const int releaseFd = release[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release[0]);
    return std::shared_ptr<void>(nullptr, [pid, releaseFd](void*) {
        ::close(releaseFd);
        ::waitpid(pid, nullptr, 0);
    });
}

// A small full filesystem mounted over the folder when the test may mount one; else the
// file-size limit with SIGXFSZ ignored, which fails the write the same way (EFBIG).
std::shared_ptr<void> fullDisk(const fs::path& dir) {
    // A tmpfs of 64 KiB holding the old files, filled up to the last block.
    const fs::path saved = dir.string() + ".saved";
    fs::create_directory(saved);
    fs::copy(dir, saved, fs::copy_options::recursive);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0) {
        fs::copy(saved, dir, fs::copy_options::recursive);
        fs::remove_all(saved);
        const fs::path filler = dir / ".filler";
        std::string block(4096, 'f');
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        std::cout << "full disk: a filled 64 KiB tmpfs\n";
        return std::shared_ptr<void>(nullptr, [dir](void*) {
            const fs::path keep = dir.string() + ".kept";
            fs::create_directory(keep);
            std::error_code ec;
            fs::remove(dir / ".filler", ec);
            fs::copy(dir, keep, fs::copy_options::recursive, ec);
            ::umount2(dir.c_str(), MNT_DETACH);
            fs::copy(keep, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     ec);
            fs::remove_all(keep, ec);
        });
    }
    fs::remove_all(saved);
    std::cout << "full disk: the file-size limit (no tmpfs could be mounted)\n";
    auto limit = std::make_shared<FileSizeLimit>(8);
    EXPECT_TRUE(limit->ok());
    return limit;
}

// An injected failure of one step of every write (the file layer's seam).
std::shared_ptr<void> failStep(FileStep step, int errnoValue) {
    return std::make_shared<ScopedFileStepHook>(
        [step, errnoValue](FileStep s, const fs::path&) { return s == step ? errnoValue : 0; });
}

// Something else in the place of the file a write replaces, made there by `put`; the file comes
// back afterwards. The backup writes a new name, so nothing stands in its way.
std::shared_ptr<void> inTheFilesPlace(const fs::path& dir, Write w, void (*put)(const fs::path&)) {
    if (w == Write::Backup) {
        return nullptr;
    }
    const fs::path file = targetOf(w, dir);
    fs::rename(file, dir / "aside");
    put(file);
    return std::shared_ptr<void>(nullptr, [dir, file](void*) {
        fs::remove_all(file);
        fs::rename(dir / "aside", file);
    });
}

// A write the fault does not touch (the backup writes a new name; the others no backup folder).
constexpr int kUntouched = -2;

struct Expected {
    int save, backup, history, settings;  // the error number reported (settings: silent)
    int of(Write w) const {
        switch (w) {
            case Write::Save:
                return save;
            case Write::Backup:
                return backup;
            case Write::History:
                return history;
            case Write::Settings:
                return settings;
        }
        return -1;
    }
};

struct Row {
    Fault fault;
    Expected reported;
    bool oldKept = true;  // false: the fault still lets the write through
};

TEST(WriteFaults, EachIsReportedTheOldFileStaysAndTheNextWriteWorks) {
    const Row rows[] = {
        {{"full disk", [](const fs::path& d, Write) { return fullDisk(d); }}, {61, 61, 61, 0}},
        {{"read-only file",
          [](const fs::path& d, Write w) {
              ::chmod(targetOf(w, d).c_str(), w == Write::Backup ? 0555 : 0444);
              return std::shared_ptr<void>(nullptr, [d, w](void*) {
                  ::chmod(targetOf(w, d).c_str(), w == Write::Backup ? 0777 : 0666);
              });
          },
          true},
         {70, 70, 70, 0}},
        {{"read-only folder, writable file",
          [](const fs::path& d, Write) {
              ::chmod(d.c_str(), 0555);
              return std::shared_ptr<void>(nullptr, [d](void*) { ::chmod(d.c_str(), 0777); });
          },
          true},
         {0, 0, 0, 0},
         false},
        {{"a directory in the file's place",
          [](const fs::path& d, Write w) {
              return inTheFilesPlace(d, w, [](const fs::path& f) { fs::create_directory(f); });
          }},
         {75, kUntouched, 75, 0}},
        {{"a FIFO in the file's place",
          [](const fs::path& d, Write w) {
              return inTheFilesPlace(d, w, [](const fs::path& f) { ::mkfifo(f.c_str(), 0666); });
          }},
         {75, kUntouched, 75, 0}},
        {{"backup folder missing",
          [](const fs::path& d, Write) {
              fs::remove_all(d / "backup");
              return std::shared_ptr<void>(nullptr,
                                           [d](void*) { fs::create_directory(d / "backup"); });
          }},
         {kUntouched, 76, kUntouched, kUntouched}},
        {{"a file in the backup folder's place",
          [](const fs::path& d, Write) {
              fs::remove_all(d / "backup");
              writeFile(d / "backup", "a file");
              return std::shared_ptr<void>(nullptr, [d](void*) {
                  fs::remove(d / "backup");
                  fs::create_directory(d / "backup");
              });
          }},
         {kUntouched, 76, kUntouched, kUntouched}},
        {{"lock held by another process",
          [](const fs::path& d, Write w) {
              return w == Write::Backup ? nullptr : lockInAnotherProcess(targetOf(w, d));
          }},
         {70, kUntouched, 70, 0}},
        {{"fsync failing (EIO)",
          [](const fs::path&, Write) { return failStep(FileStep::FlushData, EIO); }},
         {57, 57, 57, 0}},
        {{"write failing (EIO)",
          [](const fs::path&, Write) { return failStep(FileStep::Write, EIO); }},
         {57, 57, 57, 0}},
        {{"rename failing (EXDEV)",
          [](const fs::path&, Write) { return failStep(FileStep::Rename, EXDEV); }},
         {57, 57, 57, 0}},
    };
    for (const Row& row : rows) {
        for (const Write w : {Write::Save, Write::Backup, Write::History, Write::Settings}) {
            if (row.reported.of(w) == kUntouched) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << row.fault.name << " / " << nameOf(w));
            TempDir dir;
            ::chmod(dir.path().c_str(), 0777);
            lay(dir.path());
            if (row.fault.unprivileged) {
                for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
                    ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
                }
            }
            int reported = -1;
            {
                const std::shared_ptr<void> fault = row.fault.make(dir.path(), w);
                reported = row.fault.unprivileged
                               ? runUnprivileged([&] { return runWrite(w, dir.path()); })
                               : runWrite(w, dir.path());
            }
            EXPECT_EQ(reported, row.reported.of(w));
            if (row.oldKept) {
                EXPECT_TRUE(oldContentKept(w, dir.path())) << "the old file changed";
            }
            EXPECT_FALSE(temporaryLeft(dir.path()));
            // The program runs on: with the fault gone the same write goes through.
            EXPECT_EQ(runWrite(w, dir.path()), 0);
            EXPECT_FALSE(oldContentKept(w, dir.path())) << "the next write did not land";
        }
    }
}

}  // namespace
}  // namespace tw::test
