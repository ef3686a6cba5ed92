#include "store/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>

#include "common/file_io.h"
#include "common/local_time.h"
#include "common/private_files.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "store/contact_file.h"

namespace tw {

namespace {
// Names tried before a copy gives up (a folder full of names taken in one second).
constexpr int kMaxNameTries = 1000;

// True when the backup folder is a symbolic link that another user (not root) owns: following
// it would put the copies wherever that user chose.
bool untrustedFolderLink(const std::filesystem::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() &&
           st.st_uid != 0;
}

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
    state.backupNumber = nextBackupNumber(state.backupNumber);
    const std::string date = dateText(ctx.clock.now());
    const auto folder = ctx.workDir / kBackupFolder;
    // A copy of crm.txt in crm.txt's encoding, so it can stand in for the file; UTF-8 should
    // the table hold a character that Windows-1252 cannot. The copy is written in crm.txt's
    // encoding straight away, and only when a record turns out not to fit is it written again
    // in UTF-8, so the usual copy converts each record once and checks nothing beforehand.
    TextEncoding encoding = state.contactFileEncoding;
    // As private as the contacts it copies: crm.txt's permission bits.
    const WriteRules rules{.keepExisting = true, .newFileMode = contactFileMode(ctx)};
    auto writeCopy = [&](const std::filesystem::path& file) {
        {
            WholeFileWriter writer(file, ctx.syncWrites, rules);
            if (appendJoinedRecords(writer, state.table, encoding, state.contactFileLineEnds)) {
                return writer.finish();
            }
        }  // dropped unfinished: its temporary file goes and the name stays free
        encoding = TextEncoding::Utf8;
        return writeJoinedRecords(file, state.table, encoding, state.contactFileLineEnds,
                                  ctx.syncWrites, rules);
    };
    // Another Tarnwick closing in the same second in this folder may have taken the name: the
    // copy goes under the next free number, which is the one the settings then keep.
    int e = untrustedFolderLink(folder) ? err::kPermissionDenied : err::kFileAlreadyExists;
    for (int tries = 0; e == err::kFileAlreadyExists && tries < kMaxNameTries; ++tries) {
        if (tries > 0) {
            state.backupNumber = nextBackupNumber(state.backupNumber);
        }
        e = writeCopy(folder / backupFileName(state.backupNumber, date, time));
    }
    if (e != 0) {
        ctx.errors.report(e, "SAVEBACK");
    }
}

namespace {

// Writes `bytes` to a new file <prefix><date>_<time>[_n].txt in `folder`: its name, or "" with
// the error number in `e`.
std::string writeNewCopy(const std::filesystem::path& folder, CoreContext& ctx,
                         std::string_view prefix, std::string_view bytes, int& e) {
    const LocalTime now = ctx.clock.now();
    std::string stem(prefix);
    stem += dateText(now);
    stem += '_';
    std::string time = timeText(now);
    std::replace(time.begin(), time.end(), ':', '.');
    stem += time;
    e = 0;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string name = stem;
        if (n > 1) {
            name += '_';
            name += numberText(n);
        }
        name += ".txt";
        WholeFileWriter writer(
            folder / name, ctx.syncWrites,
            WriteRules{.keepExisting = true, .newFileMode = contactFileMode(ctx)});
        writer.append(bytes);
        e = writer.finish();
        if (e == 0) {
            return name;
        }
        if (e != err::kFileAlreadyExists) {
            break;
        }
    }
    return {};
}

// The bytes of `text` as the record's own save would write them: crm.txt's encoding when it
// holds every character, UTF-8 otherwise.
std::string copyBytes(const ProgramState& state, std::string_view text) {
    const TextEncoding encoding =
        state.contactFileEncoding == TextEncoding::Windows1252 && !fitsWindows1252(text)
            ? TextEncoding::Utf8
            : state.contactFileEncoding;
    const std::optional<std::string> bytes = encodeFileText(text, encoding);
    return bytes ? *bytes : std::string(text);
}

}  // namespace

std::string keepCopy(CoreContext& ctx, std::string_view prefix, std::string_view bytes,
                     std::string_view procedure) {
    int e = 0;
    const std::string name = writeNewCopy(ctx.workDir / kBackupFolder, ctx, prefix, bytes, e);
    if (name.empty()) {
        ctx.errors.report(e, procedure);
        return {};
    }
    return std::string(kBackupFolder) + "/" + name;
}

std::string keepCopyIn(const std::filesystem::path& folder, CoreContext& ctx,
                       std::string_view prefix, std::string_view bytes,
                       std::string_view procedure) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int e = 0;
    const std::string name = writeNewCopy(folder, ctx, prefix, bytes, e);
    if (name.empty()) {
        ctx.errors.report(e, procedure);
        return {};
    }
    return (folder / name).string();
}

std::string keepTextCopy(const ProgramState& state, CoreContext& ctx, std::string_view prefix,
                         std::string_view text, std::string_view procedure) {
    return keepCopy(ctx, prefix, copyBytes(state, text), procedure);
}

std::string keepTextCopyIn(const std::filesystem::path& folder, const ProgramState& state,
                           CoreContext& ctx, std::string_view prefix, std::string_view text,
                           std::string_view procedure) {
    return keepCopyIn(folder, ctx, prefix, copyBytes(state, text), procedure);
}

std::int32_t nextBackupNumber(std::int32_t number) {
    // Past the largest number the count starts again at 1 rather than going negative.
    return number >= 1 && number < std::numeric_limits<std::int32_t>::max() ? number + 1 : 1;
}

void removeStaleWrites(const CoreContext& ctx, const std::filesystem::path& settingsFile) {
    const auto work = ctx.workDir.empty() ? std::filesystem::path(".") : ctx.workDir;
    removeStaleTemporaryFiles(work);
    removeStaleTemporaryFiles(work / kBackupFolder);
    const auto settingsFolder = settingsFile.parent_path();
    if (!settingsFolder.empty() && settingsFolder != work) {
        removeStaleTemporaryFiles(settingsFolder);
    }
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
    // A new folder of backups of a private crm.txt is private too.
    const int contactMode = fileModeOf(ctx.dataFile(kContactFileName.data()));
    const mode_t folderMode = contactMode >= 0 && (contactMode & S_IROTH) == 0 ? 0700 : 0777;
    if (::mkdir(folder.c_str(), folderMode) == 0) {
        return;
    }
    // Another Tarnwick starting in the same folder may have made it between the two calls.
    if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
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
