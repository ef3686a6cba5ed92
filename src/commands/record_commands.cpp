#include "commands/record_commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/byte_buffer.h"
#include "common/local_time.h"
#include "common/trim.h"
#include "search/contact_list.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_store.h"

namespace tw {

namespace {

constexpr std::string_view kNewRecord = "New Entry";
constexpr std::string_view kNewRowText = "New Entry \r\nDate: ";
constexpr std::string_view kCannotSave = "Cannot Save!";
constexpr std::string_view kDeleteRefused = "Delete Allowed Only on Main List";
constexpr std::string_view kSaveAllQuestion = "Update All CRM Data?";
constexpr std::string_view kSaveAllCaption = "Update CRM";
// Characters SAVEALL strips from both ends of the editor's text.
constexpr std::string_view kSaveAllTrim = "\r\n +";

// A deleted record is kept under this name start in backup/, as unsaved text is.
constexpr std::string_view kDeletedCopyPrefix = "deleted_";

// Keeps record `number` (1-based, in the table) in a new file backup/deleted_<date>_<time>.txt,
// in crm.txt's encoding and line ends and as private as crm.txt, before Delete removes it. The
// copy's "backup/<name>", or "" after its failure was reported.
std::string keepDeletedRecord(const ProgramState& state, CoreContext& ctx, std::int32_t number) {
    const std::filesystem::path folder = ctx.workDir / kBackupFolder;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        // Made at start-up; made again when it has gone since (a failure is reported there).
        ensureBackupFolder(ctx);
        if (!std::filesystem::is_directory(folder, ec)) {
            return {};
        }
    }
    return keepTextCopy(state, ctx, kDeletedCopyPrefix,
                        state.table.record(static_cast<std::size_t>(number) - 1), "DELETECF");
}

void notice(CoreContext& ctx, std::string_view text) {
    ctx.messageBox.show(text, "", BoxButtons::Ok, BoxIcon::None);
}

// The 0-based index of the first row whose Position is `position`, or -1 when no row shows it.
// Rows are matched by Position, not by row number, so a filtered list is handled alike.
int rowShowing(const ContactListPort& list, std::int32_t position) {
    const int rows = list.rowCount();
    for (int i = 0; i < rows; ++i) {
        if (list.rowPosition(i) == position) {
            return i;
        }
    }
    return -1;
}

std::int32_t recordCount(const ProgramState& state) {
    return static_cast<std::int32_t>(state.table.count());
}

}  // namespace

// Stores the editor's text as record CFN, saves the table and retitles the row showing CFN.
CommandOutcome SAVECFN(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports) {
    std::string text = ports.editor.text(state.contactFileLineEnds);
    if (text.find(kDelimiterMark) != std::string::npos) {
        notice(ctx, kCannotSave);
        return {};
    }
    // A Windows-1252 file kept as it is keeps the table as it is too: the text stays in the
    // editor alone, still unsaved.
    if (!settleContactEncoding(state, ctx, text)) {
        ports.editor.giveFocus();
        return {.keptWindows1252 = true};
    }
    // Kept in memory even when the file may not be replaced, so the exit backup holds it.
    const bool inTable = state.cfn >= 1 && static_cast<size_t>(state.cfn) <= state.table.count();
    std::string before(inTable ? state.table.record(static_cast<size_t>(state.cfn) - 1) : "");
    const bool stored = storeRecord(state, ctx, state.cfn, std::move(text), "SAVECFN");
    const ContactWrite write = saveRecordTable(state, ctx, "SAVECFN");
    if (write == ContactWrite::Declined) {
        // The user kept another program's crm.txt: the table and the list stay as they were,
        // and the editor keeps the text, still unsaved.
        storeRecord(state, ctx, state.cfn, std::move(before), "SAVECFN");
        ports.editor.giveFocus();
        return {.keptChangedFile = true};
    }

    const std::string title(recordTitle(recordAt(state, ctx, state.cfn, "SAVECFN")));
    const int row = rowShowing(ports.list, state.cfn);
    if (row >= 0) {
        ports.list.setRowTitle(row, title);
    }
    ports.editor.giveFocus();
    // Only a text that reached crm.txt counts as saved: after a refused or failed write it is
    // in memory alone, and the next replacement or the close keeps it in backup/.
    const bool written = write == ContactWrite::Written;
    return {.refusedUnreadFile = write == ContactWrite::Refused,
            .fileWritten = written,
            .editorTextStored = stored && written};
}

// Shows the joined text of all records in the editor, caret at the start.
bool SHOWALL(ProgramState& state, CoreContext& /*ctx*/, RecordCommandPorts ports) {
    if (!ports.editor.keepChangedText()) {
        return false;
    }
    ports.editor.setText(joinedText(state.table, state.contactFileLineEnds));
    ports.editor.setCaretToStart();
    ports.editor.giveFocus();
    return true;
}

// Asks "Update All CRM Data?"; on Yes writes the trimmed editor text as crm.txt and rebuilds the
// table from it.
CommandOutcome SAVEALL(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports) {
    const BoxAnswer answer = ctx.messageBox.show(kSaveAllQuestion, kSaveAllCaption,
                                                 BoxButtons::YesNo, BoxIcon::Question);
    if (answer != BoxAnswer::Yes) {
        return {};
    }
    ByteBuffer text = ports.editor.textBuffer(state.contactFileLineEnds);
    const std::string_view whole = trimChars(text.view(), kSaveAllTrim);
    if (!state.contactFileUnread && !settleContactEncoding(state, ctx, whole)) {
        return {.keptWindows1252 = true};  // the file, the table and the list stay as they are
    }
    std::optional<std::string> merged;  // the text written after a merge with crm.txt
    const ContactWrite write = writeContactFile(state, ctx, whole, "SAVEALL", &merged);
    if (write == ContactWrite::Refused) {
        // The write was refused: the table, the list and the file stay as they are.
        return {.refusedUnreadFile = true};
    }
    if (write == ContactWrite::Declined) {
        // No reload: it would put another program's version in place of the table.
        return {.keptChangedFile = true};
    }
    // The table is built from the text just written (the editor's, or the merged text), which
    // becomes the table's text; the file is read back only where that cannot give what a load
    // of it gives, or where the write did not go through.
    bool built = false;
    if (write == ContactWrite::Written && merged) {
        const std::size_t length = merged->size();
        built = loadWrittenText(state, ctx, std::move(*merged), 0, length);
    } else if (write == ContactWrite::Written) {
        const auto from = static_cast<std::size_t>(whole.data() - text.data());
        built = loadWrittenText(state, ctx, std::move(text), from, whole.size());
    }
    if (!built) {
        LOADCRMF(state, ctx);
    }
    clampCurrentRecord(state);
    DISPLAYC(state, ports.list);
    const bool written = write == ContactWrite::Written;
    return {.fileWritten = written, .editorTextStored = written};
}

// Appends the record "New Entry", adds its row with today's date, selects it and shows it.
bool NEWCFN(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports) {
    // The new row's selection replaces the editor's text: a changed text that cannot be kept
    // stops the command before the table or the list changes.
    if (!ports.editor.keepChangedText()) {
        return false;
    }
    state.table.append(std::string(kNewRecord));
    state.cfn = recordCount(state);

    // Inserting past the end appends, so in a filtered list the new row is the last one; the
    // row is addressed where it really is, so it gets its Position and the selection.
    const int index = std::min(state.cfn - 1, ports.list.rowCount());
    std::string rowText(kNewRowText);
    rowText += dateText(ctx.clock.now());
    ports.list.insertRow(index, std::move(rowText));
    ports.list.setRowPosition(index, state.cfn);

    // The window's selection handling runs inside this call and makes the row's record current.
    ports.list.setRowState(index, kRowSelected, kRowSelected);
    LISTVIEW(ports.list, index, kRowFocused, kRowFocused);
    ports.list.ensureVisible(index);

    ports.editor.setText(recordAt(state, ctx, state.cfn, "NEWCFN"));
    ports.editor.giveFocus();
    return true;
}

// Deletes record CFN while the contact list has the focus, saves, goes on with the table as
// saved and shows record CFN.
CommandOutcome DELETECF(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports) {
    if (!ports.list.hasFocus()) {
        notice(ctx, kDeleteRefused);
        return {};
    }
    // A delete could not reach the file when this run could not read it: refuse it whole, so
    // the list, the table and the exit backup keep matching crm.txt.
    if (refuseUnreadFile(state, ctx)) {
        return {.refusedUnreadFile = true};
    }
    if (recordCount(state) <= 1) {
        // The only record is emptied to "New Entry"; file, list and editor stay as they are.
        // Its text is kept first: a copy that cannot be written stops the delete.
        if (recordCount(state) == 1 && keepDeletedRecord(state, ctx, 1).empty()) {
            return {.textNotKept = true};
        }
        storeRecord(state, ctx, 1, std::string(kNewRecord), "DELETECF");
        return {};
    }
    // The editor ends on another record: a changed text that cannot be kept stops the delete
    // before the table, the file or the list change.
    if (!ports.editor.keepChangedText()) {
        return {.textNotKept = true};
    }

    const std::int32_t deleted = state.cfn;
    std::string removed;
    std::string keptCopy;
    if (state.cfn >= 1 && state.cfn <= recordCount(state)) {
        // The record can be found again: kept in backup/ before it goes, and not deleted when
        // the copy cannot be written (the failure was reported).
        keptCopy = keepDeletedRecord(state, ctx, state.cfn);
        if (keptCopy.empty()) {
            return {.textNotKept = true};
        }
        removed = state.table.remove(static_cast<size_t>(state.cfn) - 1);
    } else {
        ctx.errors.report(err::kSubscriptOutOfRange, "DELETECF");
    }
    // A delete that did not reach crm.txt leaves the record where it was: its copy goes again.
    const auto dropCopy = [&] {
        if (!keptCopy.empty()) {
            std::error_code ec;
            std::filesystem::remove(ctx.workDir / keptCopy, ec);
        }
    };
    if (state.cfn > recordCount(state)) {
        --state.cfn;
    }

    const ContactWrite write = saveRecordTable(state, ctx, "DELETECF");
    if (write == ContactWrite::Declined) {
        // The user kept another program's crm.txt: the record comes back, the list and the
        // editor were not touched.
        if (deleted >= 1 && deleted <= recordCount(state) + 1) {
            state.table.insert(static_cast<size_t>(deleted) - 1, std::move(removed));
        }
        state.cfn = deleted;
        dropCopy();
        return {.keptChangedFile = true};
    }
    const bool written = write == ContactWrite::Written;
    if (!written) {
        dropCopy();  // the reload below brings the record back from crm.txt
    }
    const int row = rowShowing(ports.list, deleted);
    if (row >= 0) {
        ports.list.deleteRow(row);
    }
    // The table goes on as written, made what a load of the file would make of it; the file
    // is read back only where that cannot give the same, or where the write did not go through.
    if (!written || !loadWrittenTable(state, ctx)) {
        LOADCRMF(state, ctx);
    }
    clampCurrentRecord(state);
    DISPLAYC(state, ports.list);

    // The editor shows the record now numbered CFN, so a following save cannot write the
    // deleted record's text over it.
    ports.editor.setText(recordAt(state, ctx, state.cfn, "DELETECF"));
    return {.fileWritten = written};
}

}  // namespace tw
