#include "ui/commands/command_handler.h"

#include <string>
#include <string_view>
#include <utility>

#include "commands/import_contacts.h"
#include "commands/record_commands.h"
#include "common/local_time.h"
#include "common/trim.h"
#include "search/contact_list.h"
#include "search/find_in_editor.h"
#include "search/search_history.h"
#include "settings/beep.h"
#include "store/conflict_copies.h"
#include "store/contact_file.h"
#include "store/contact_store.h"
#include "ui/editor/editor_inserts.h"
#include "ui/editor/find_dialog.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

namespace {

constexpr std::string_view kSavedSuffix = " saved";
constexpr std::string_view kNewStatus = "New Contact";
constexpr std::string_view kShowAllStatus = "All CRM.txt Loaded in Editor";
constexpr std::string_view kSaveAllStatus = "Editor Content saved to crm.txt";
constexpr std::string_view kMuteOnStatus = "Mute is ON";
constexpr std::string_view kMuteOffStatus = "Mute is OFF";
constexpr char kCaptionPrefix[] = "SearchTerm = ";
constexpr char kCaptionGap[] = "   ";

constexpr int kFindUp = 0;
constexpr int kFindDown = 1;

}  // namespace

CommandHandler::CommandHandler(CommandTargets targets) : targets_(std::move(targets)) {}

void CommandHandler::command(int id) {
    ProgramState& state = targets_.state;
    CoreContext& ctx = targets_.ctx;
    const RecordCommandPorts ports{targets_.editor, targets_.list};
    StatusPort& status = ctx.status;

    // A record command confirms a save only when its change reached crm.txt: after a refusal,
    // a No or a failed write the line is cleared instead; a run that could not read crm.txt,
    // a No to overwriting another program's change, and a save that a Windows-1252 crm.txt
    // could not hold say so.
    auto report = [this, &status](const CommandOutcome& outcome, std::string_view success) {
        if (outcome.textNotKept) {
            return;  // nothing was done: the line stays as it was
        }
        if (outcome.refusedUnreadFile) {
            status.setText(kUnreadFileMessage);
        } else if (outcome.keptChangedFile) {
            // Text kept before a Delete stays in the editor too; the warning is what counts.
            if (targets_.dropKeptNote) {
                targets_.dropKeptNote();
            }
            status.setText(kChangedFileNotSaved);
        } else if (outcome.keptWindows1252) {
            status.setText(kKeptWindows1252Status);
        } else {
            status.setText(outcome.fileWritten ? success : std::string_view());
        }
    };

    switch (id) {
        case cmd::kSave: {
            SBEEP(state, targets_.tones);
            const CommandOutcome outcome = SAVECFN(state, ctx, ports);
            if (outcome.editorTextStored) {
                targets_.editor.markTextSaved();
            }
            // The title of record CFN as it stands after the save.
            const std::string record = recordAt(state, ctx, state.cfn, kHandlerProcedure);
            std::string text(trimChars(recordTitle(record), " "));
            text += kSavedSuffix;
            report(outcome, text);
            showMerges(id, outcome.fileWritten, text);
            break;
        }
        case cmd::kNew:
            if (NEWCFN(state, ctx, ports)) {
                status.setText(kNewStatus);
            }
            break;
        case cmd::kDelete: {
            SBEEP(state, targets_.tones);
            const CommandOutcome outcome = DELETECF(state, ctx, ports);
            report(outcome, "");
            showMerges(id, outcome.fileWritten, "");
            break;
        }
        case cmd::kInsertDelimiter:
            SBEEP(state, targets_.tones);
            INSERTDE(targets_.editor);
            status.setText("");
            break;
        case cmd::kShowAll:
            SBEEP(state, targets_.tones);
            if (SHOWALL(state, ctx, ports)) {
                status.setText(kShowAllStatus);
            }
            break;
        case cmd::kAll:
            DISPLAYC(state, targets_.list);
            break;
        case cmd::kSaveAll: {
            SBEEP(state, targets_.tones);
            const CommandOutcome outcome = SAVEALL(state, ctx, ports);
            if (outcome.editorTextStored) {
                targets_.editor.markTextSaved();
            }
            report(outcome, kSaveAllStatus);
            showMerges(id, outcome.fileWritten, kSaveAllStatus);
            break;
        }
        case cmd::kExit:
            SBEEP(state, targets_.tones);
            targets_.closeWindow();
            break;
        case cmd::kMute:
            // Heard whatever the flag says, so switching the mute on is still confirmed.
            targets_.tones.tone(kBeepHz, kBeepMs);
            state.mute ^= 1;
            status.setText(state.mute != 0 ? kMuteOnStatus : kMuteOffStatus);
            break;
        case cmd::kInsertDate:
            SBEEP(state, targets_.tones);
            INSERTDA(targets_.editor, ctx.clock);
            status.setText("");
            break;
        case cmd::kFocusEditor:
            targets_.editor.giveFocus();
            break;
        case cmd::kFindUp:
            state.findDirection = kFindUp;
            FINDRE(state, targets_.editor, targets_.tones);
            break;
        case cmd::kFindDown:
            state.findDirection = kFindDown;
            FINDRE(state, targets_.editor, targets_.tones);
            status.setText("");
            break;
        case cmd::kFindNext: {
            SBEEP(state, targets_.tones);
            state.findDirection = kFindDown;
            const std::u16string term = state.findTerm;
            SEARCHTE(term, state.findDirection, targets_.editor, targets_.tones);
            break;
        }
        default:
            break;
    }
}

// After a command that wrote crm.txt (or meant to): says what a merge with another program's
// version did, then offers the conflict copies beside crm.txt (MERGECPY); when the table
// changed, the list shows it again and the editor the current record (after Save All: the
// whole text, as written). A merge whose write then failed is not told: crm.txt holds none of
// it, the failure was reported, and the next write merges again.
void CommandHandler::showMerges(int id, bool written, std::string_view success) {
    ProgramState& state = targets_.state;
    const std::string note = std::exchange(state.mergeNote, std::string());
    if (!note.empty() && written) {
        targets_.ctx.status.setText(success.empty() ? note : std::string(success) + "; " + note);
    }
    const bool copies = MERGECPY(state, targets_.ctx);
    if (note.empty() && !copies) {
        return;
    }
    clampCurrentRecord(state);
    DISPLAYC(state, targets_.list);
    if (id == cmd::kSaveAll) {
        targets_.editor.setText(joinedText(state.table, state.contactFileLineEnds));
        targets_.editor.setCaretToStart();
        targets_.editor.markTextSaved();
        return;
    }
    // The row's selection shows its record in the editor, as a click on it does.
    const int row = state.cfn - 1;
    targets_.list.setRowState(row, kRowSelected, kRowSelected);
    LISTVIEW(targets_.list, row, kRowFocused, kRowFocused);
    targets_.list.ensureVisible(row);
}

// Enter: a search with the search box's text, remembered in the history, when the caret is in
// the search box; anywhere else Enter is not a command.
void CommandHandler::enterPressed() {
    if (!targets_.focusInSearchBox()) {
        return;
    }
    SBEEP(targets_.state, targets_.tones);
    std::string term = targets_.searchEditText();
    if (!keepBeforeSearch(term)) {
        return;
    }
    targets_.state.searchTerm = std::move(term);
    SEARCH(targets_.state, targets_.list);
    ADDSEARC(targets_.state, targets_.ctx, targets_.searchBox);
}

// A search that lists a record shows the first one in the editor: a changed text that cannot
// be kept stops it before the list, the caption or the history change.
bool CommandHandler::keepBeforeSearch(std::string_view term) {
    return !targets_.editor.isTextChanged() || !searchFindsRecord(targets_.state, term) ||
           targets_.editor.keepChangedText();
}

// A history entry filters the list and names the term and the time in the caption; it is not
// added to the history again.
void CommandHandler::historyChosen(const std::string& entryText) {
    if (!keepBeforeSearch(entryText)) {
        return;
    }
    targets_.state.searchTerm = entryText;
    QString caption = QString::fromLatin1(kCaptionPrefix);
    caption += fromText8(targets_.state.searchTerm);
    caption += QString::fromLatin1(kCaptionGap);
    caption += QString::fromStdString(timeText(targets_.ctx.clock.now()));
    targets_.setCaption(caption);
    SEARCH(targets_.state, targets_.list);
}

// The selected row's record (by its Position column) becomes record CFN and is shown. When the
// editor's changed text cannot be kept, the choice is undone: the row selected before is
// selected again, and CFN and the editor stay as they were.
void CommandHandler::rowSelected(int row) {
    if (!targets_.editor.keepChangedText()) {
        if (targets_.restoreListRows) {
            targets_.restoreListRows();
        }
        return;
    }
    targets_.state.cfn = targets_.list.rowPosition(row);
    targets_.editor.setText(
        recordAt(targets_.state, targets_.ctx, targets_.state.cfn, kHandlerProcedure));
    SBEEP(targets_.state, targets_.tones);
}

// The files are named in messages by their own names, without their folders.
void CommandHandler::importFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<ImportSource> sources;
    for (const std::filesystem::path& f : files) {
        sources.push_back({f, toText8(fromPath(f.filename()))});
    }
    IMPORTVC(targets_.state, targets_.ctx, {targets_.editor, targets_.list}, sources);
}

}  // namespace tw::ui
