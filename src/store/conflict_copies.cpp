#include "store/conflict_copies.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <regex>
#include <span>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "common/file_io.h"
#include "common/runtime_error.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_merge.h"
#include "store/contact_store.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProcedure = "MERGECPY";
// Names tried before a move into backup/ gives up (a folder full of copies of that name).
constexpr int kMaxNameTries = 1000;
// Backup versions read, newest first, in search of the one both versions grew from.
constexpr int kMaxBaseCandidates = 32;

// The sync programs' names for a conflict copy of crm.txt; " (2)" and the like number a copy
// whose name was taken.
const std::regex& conflictNamePattern() {
    static const std::regex pattern(
        "crm(\\.sync-conflict-[0-9]{8}-[0-9]{6}-[A-Z0-9]+)+"              // Syncthing
        "|crm \\(conflicted copy [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{6}\\)"  // Nextcloud, ownCloud
        "|crm_conflict-[0-9]{8}-[0-9]{6}"                                 // newer ownCloud
        "|crm \\([^()/]+(['`]|\xE2\x80\x99)s conflicted copy [0-9]{4}-[0-9]{2}-[0-9]{2}"
        "( \\([0-9]+\\))?\\)"  // Dropbox
        ,
        std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

// `name` without ".txt" and without the numbering " (2)" before it; empty when it does not end
// in ".txt".
std::string_view withoutNumbering(std::string_view name) {
    if (!name.ends_with(".txt")) {
        return {};
    }
    name.remove_suffix(4);
    const std::size_t open = name.rfind(" (");
    if (name.ends_with(')') && open != std::string_view::npos && open + 3 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(open) + 2, name.end() - 1,
                    [](char c) { return c >= '0' && c <= '9'; })) {
        name = name.substr(0, open);
    }
    return name;
}

// True for an exit backup "crm_<number>_....txt" or a kept outside version "crm_changed_....txt":
// versions this computer's crm.txt had. A merged conflict copy is another computer's version and
// no base (its changes would look like the original to the next copy's merge).
bool isBackupVersionName(std::string_view name) {
    if (!name.ends_with(".txt")) {
        return false;
    }
    if (name.starts_with(kChangedFileCopyPrefix)) {
        return true;
    }
    return name.starts_with("crm_") && name.size() > 4 && name[4] >= '0' && name[4] <= '9';
}

// The time `path` was last written, or nothing when it cannot be examined.
std::optional<fs::file_time_type> writeTime(const fs::path& path) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(path, ec);
    return ec ? std::nullopt : std::optional(t);
}

// Moves the copy `name` into backup/ under its own name, or, when a file has that name there,
// under "<name>_2.txt", "<name>_3.txt"...; 0 or an error number.
int moveIntoBackup(const CoreContext& ctx, const std::string& name) {
    const fs::path from = ctx.workDir / name;
    const fs::path folder = ctx.workDir / kBackupFolder;
    const std::string stem = name.substr(0, name.size() - 4);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const fs::path to = folder / (n == 1 ? name : stem + "_" + std::to_string(n) + ".txt");
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename: a new link never replaces either.
            if (::link(from.c_str(), to.c_str()) == 0) {
                return ::unlink(from.c_str()) == 0 ? 0 : errorNumberFromErrno(errno);
            }
        }
        if (errno != EEXIST) {
            return errorNumberFromErrno(errno);
        }
    }
    return err::kFileAlreadyExists;
}

// The keys of the records of the backup version `path`; nothing when it cannot be read.
std::optional<RecordKeys> versionKeys(const fs::path& path, std::optional<LineEnds> ends) {
    const ReadResult read = readWholeFile(path);
    if (read.error != 0) {
        return std::nullopt;
    }
    const ContactVersion version = readContactVersion(read.bytes, ends);
    return recordKeys(recordViews(version.records));
}

// The hashes of `records`' texts, for lookups.
std::unordered_set<RecordHash> hashSet(std::span<const std::string_view> records) {
    std::unordered_set<RecordHash> set;
    set.reserve(records.size());
    for (const std::string_view r : records) {
        set.insert(recordHash(r));
    }
    return set;
}

// True when some record of `records` is in `set`.
bool holdsAny(const std::unordered_set<RecordHash>& set, const std::vector<RecordHash>& records) {
    return std::any_of(records.begin(), records.end(),
                       [&set](RecordHash h) { return set.contains(h); });
}

// The base for a merge of `ours` and `theirs` out of `candidates` (backup versions older than
// both, newest first): the newest one both versions grew from. A backup holds changes of its own
// over the one before it (records that one lacks); when either version holds none of them, that
// side never had this backup (it was written by the other side after the two parted: as base it
// would make that side's edits look like the original, and the other's older text replace them),
// and the one before it is tried. The oldest readable one is taken as it is; nothing when none
// can be read.
std::optional<RecordKeys> mergeBase(const std::vector<fs::path>& candidates,
                                    std::optional<LineEnds> ends,
                                    std::span<const std::string_view> ours,
                                    std::span<const std::string_view> theirs) {
    std::optional<RecordKeys> base;
    std::size_t next = 0;
    while (!base && next < candidates.size()) {
        base = versionKeys(candidates[next++], ends);
    }
    if (!base || next == candidates.size()) {
        return base;
    }
    const std::unordered_set<RecordHash> oursSet = hashSet(ours);
    const std::unordered_set<RecordHash> theirsSet = hashSet(theirs);
    for (int tried = 1; next < candidates.size() && tried < kMaxBaseCandidates; ++tried) {
        std::optional<RecordKeys> before = versionKeys(candidates[next++], ends);
        if (!before) {
            continue;
        }
        const std::unordered_set<RecordHash> beforeSet(before->text.begin(), before->text.end());
        std::vector<RecordHash> own;
        std::copy_if(base->text.begin(), base->text.end(), std::back_inserter(own),
                     [&beforeSet](RecordHash h) { return !beforeSet.contains(h); });
        if (own.empty() || (holdsAny(oursSet, own) && holdsAny(theirsSet, own))) {
            return base;
        }
        base = std::move(before);
    }
    return base;
}

// Merges the conflict copy `name` into the table and crm.txt, then moves it into backup/; false
// (the table as it was) when it could not be merged or written.
bool mergeConflictCopy(ProgramState& state, CoreContext& ctx, const std::string& name) {
    const fs::path copy = ctx.workDir / name;
    const ReadResult read = readWholeFile(copy);
    if (read.error != 0) {
        ctx.errors.report(read.error, kProcedure);
        return false;
    }
    const ContactVersion theirs = readContactVersion(read.bytes, state.contactFileLineEnds);

    // The base: the newest version in backup/ older than both crm.txt and the copy that both
    // versions grew from.
    std::optional<fs::file_time_type> older = writeTime(copy);
    if (const auto crmTime = writeTime(ctx.dataFile(kContactFileName.data()))) {
        older = older ? std::min(*older, *crmTime) : crmTime;
    }
    std::optional<RecordKeys> base;
    if (older) {
        base =
            mergeBase(copiesBefore(ctx.workDir / kBackupFolder, *older), state.contactFileLineEnds,
                      recordViews(state.table), recordViews(theirs.records));
    }

    MergeCounts counts;
    if (!theirs.blank) {
        // The table's records are ours; on any failure they go back as they were.
        RecordTable ours = std::move(state.table);
        state.table = RecordTable();
        const std::int32_t cfn = state.cfn;
        auto restore = [&] {
            state.table = std::move(ours);
            state.cfn = cfn;
            state.mergeNote.clear();  // a merge of the save's went with the table
        };
        const std::optional<MergeCounts> merged =
            mergeIntoTable(state, ctx, recordViews(ours), base ? &*base : nullptr, theirs);
        if (!merged) {
            restore();
            return false;
        }
        counts = *merged;
        if (saveRecordTable(state, ctx, kProcedure) != ContactWrite::Written) {
            restore();
            return false;
        }
    }
    if (const int e = moveIntoBackup(ctx, name)) {
        ctx.errors.report(e, kProcedure);
        state.conflictCopiesLeft.push_back(name);  // merged already: not offered again this run
    }
    std::string note = mergeStatusText(name, counts, !base.has_value());
    if (!state.mergeNote.empty()) {
        note += "; " + state.mergeNote;  // the write merged another program's change too
        state.mergeNote.clear();
    }
    ctx.status.setText(note);
    return !theirs.blank;
}

}  // namespace

bool isConflictCopyName(std::string_view name) {
    const std::string_view stem = withoutNumbering(name);
    return !stem.empty() && std::regex_match(stem.begin(), stem.end(), conflictNamePattern());
}

std::vector<std::string> findConflictCopies(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (isConflictCopyName(name) &&
            it->symlink_status(typeError).type() == fs::file_type::regular) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<fs::path> copiesBefore(const fs::path& backupFolder, fs::file_time_type than) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(backupFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!isBackupVersionName(name) ||
            it->symlink_status(typeError).type() != fs::file_type::regular) {
            continue;
        }
        const auto t = writeTime(it->path());
        if (t && *t < than) {
            found.emplace_back(*t, it->path());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (auto& [time, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string conflictCopyQuestion(std::string_view name) {
    std::string text = "crm.txt has a copy from another computer: ";
    text += name;
    text += ". Merge its changes into crm.txt?";
    return text;
}

// MERGECPY: offers each conflict copy of crm.txt in turn and merges those answered Yes.
bool MERGECPY(ProgramState& state, CoreContext& ctx) {
    if (state.contactFileUnread) {
        return false;  // crm.txt may not be replaced in this run
    }
    bool changed = false;
    for (const std::string& name : findConflictCopies(ctx.workDir)) {
        auto& left = state.conflictCopiesLeft;
        if (std::find(left.begin(), left.end(), name) != left.end()) {
            continue;
        }
        if (ctx.messageBox.show(conflictCopyQuestion(name), "", BoxButtons::YesNo,
                                BoxIcon::Question) != BoxAnswer::Yes) {
            left.push_back(name);  // asked again at the next start
            continue;
        }
        if (mergeConflictCopy(state, ctx, name)) {
            changed = true;
        } else if (std::find(left.begin(), left.end(), name) == left.end()) {
            left.push_back(name);
        }
    }
    return changed;
}

}  // namespace tw
