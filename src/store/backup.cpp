#include "store/backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/file_io.h"
#include "common/local_time.h"
#include "common/runtime_error.h"
#include "store/contact_file.h"

namespace tw {

namespace {
// Names tried before a copy gives up (a folder full of names taken in one second).
constexpr int kMaxNameTries = 1000;
}  // namespace

std::string backupFileName(std::int32_t number, const std::string& dateText,
                           const std::string& timeText) {
    std::string time = timeText;
    std::replace(time.begin(), time.end(), ':', '.');
    return "crm_" + numberText(number) + "_" + dateText + "_" + time + ".txt";
}

// SAVEBACK: writes the joined record table to a new numbered, time-stamped backup file.
void SAVEBACK(ProgramState& state, CoreContext& ctx) {
    // The time is read before the date, by separate readings of the clock.
    const std::string time = timeText(ctx.clock.now());
    // Wraps instead of overflowing, so a hand-edited maximum still gives a usable name.
    state.backupNumber =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(state.backupNumber) + 1u);
    const std::string date = dateText(ctx.clock.now());
    // Another Tarnwick closing in the same second in this folder may have taken the name: the
    // copy goes under the next free number, which is the one the settings then keep.
    int e = 0;
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        if (tries > 0) {
            state.backupNumber =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(state.backupNumber) + 1u);
        }
        const auto file =
            ctx.workDir / kBackupFolder / backupFileName(state.backupNumber, date, time);
        e = writeJoinedRecords(file, state.records, ctx.syncWrites,
                               WriteRules{.keepExisting = true});
        if (e != err::kFileAlreadyExists) {
            break;
        }
    }
    if (e != 0) {
        ctx.errors.report(e, "SAVEBACK");
    }
}

std::string keepCopy(CoreContext& ctx, std::string_view prefix, std::string_view bytes,
                     std::string_view procedure) {
    const LocalTime now = ctx.clock.now();
    std::string stem(prefix);
    stem += dateText(now);
    stem += '_';
    std::string time = timeText(now);
    std::replace(time.begin(), time.end(), ':', '.');
    stem += time;
    int e = 0;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string name = stem;
        if (n > 1) {
            name += '_';
            name += numberText(n);
        }
        name += ".txt";
        e = writeNewFile(ctx.workDir / kBackupFolder / name, bytes, ctx.syncWrites);
        if (e == 0) {
            return std::string(kBackupFolder) + "/" + name;
        }
        if (e != err::kFileAlreadyExists) {
            break;
        }
    }
    ctx.errors.report(e, procedure);
    return {};
}

void ensureBackupFolder(CoreContext& ctx) {
    const auto folder = ctx.workDir / kBackupFolder;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            ctx.errors.report(err::kPathFileAccessError, "DLGPROC");
        }
        return;
    }
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return;
    }
    // EEXIST after a failed stat: a dangling link or the like stands in the folder's place.
    // ENOENT: the working folder itself is missing.
    const int e = errno == EEXIST   ? err::kPathFileAccessError
                  : errno == ENOENT ? err::kPathNotFound
                                    : errorNumberFromErrno(errno);
    ctx.errors.report(e, "DLGPROC");
}

}  // namespace tw
