#include "ui/commands/command_handler.h"

#include <string>
#include <string_view>
#include <utility>

#include "commands/record_commands.h"
#include "common/local_time.h"
#include "common/trim.h"
#include "search/contact_list.h"
#include "search/find_in_editor.h"
#include "search/search_history.h"
#include "settings/beep.h"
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

CommandHandler::CommandHandler(CommandTargets targets) : t_(std::move(targets)) {}

void CommandHandler::command(int id) {
    ProgramState& state = t_.state;
    CoreContext& ctx = t_.ctx;
    const RecordCommandPorts ports{t_.editor, t_.list};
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
            if (t_.dropKeptNote) {
                t_.dropKeptNote();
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
            SBEEP(state, t_.tones);
            const CommandOutcome outcome = SAVECFN(state, ctx, ports);
            if (outcome.editorTextStored) {
                t_.editor.markTextSaved();
            }
            // The title of record CFN as it stands after the save.
            const std::string record = recordAt(state, ctx, state.cfn, kHandlerProcedure);
            std::string text(trimChars(recordTitle(record), " "));
            text += kSavedSuffix;
            report(outcome, text);
            break;
        }
        case cmd::kNew:
            if (NEWCFN(state, ctx, ports)) {
                status.setText(kNewStatus);
            }
            break;
        case cmd::kDelete:
            SBEEP(state, t_.tones);
            report(DELETECF(state, ctx, ports), "");
            break;
        case cmd::kInsertDelimiter:
            SBEEP(state, t_.tones);
            INSERTDE(t_.editor);
            status.setText("");
            break;
        case cmd::kShowAll:
            SBEEP(state, t_.tones);
            if (SHOWALL(state, ctx, ports)) {
                status.setText(kShowAllStatus);
            }
            break;
        case cmd::kAll:
            DISPLAYC(state, t_.list);
            break;
        case cmd::kSaveAll: {
            SBEEP(state, t_.tones);
            const CommandOutcome outcome = SAVEALL(state, ctx, ports);
            if (outcome.editorTextStored) {
                t_.editor.markTextSaved();
            }
            report(outcome, kSaveAllStatus);
            break;
        }
        case cmd::kExit:
            SBEEP(state, t_.tones);
            t_.closeWindow();
            break;
        case cmd::kMute:
            // Heard whatever the flag says, so switching the mute on is still confirmed.
            t_.tones.tone(kBeepHz, kBeepMs);
            state.mute ^= 1;
            status.setText(state.mute != 0 ? kMuteOnStatus : kMuteOffStatus);
            break;
        case cmd::kInsertDate:
            SBEEP(state, t_.tones);
            INSERTDA(t_.editor, ctx.clock);
            status.setText("");
            break;
        case cmd::kFocusEditor:
            t_.editor.giveFocus();
            break;
        case cmd::kFindUp:
            state.findDirection = kFindUp;
            FINDRE(state, t_.editor, t_.tones);
            break;
        case cmd::kFindDown:
            state.findDirection = kFindDown;
            FINDRE(state, t_.editor, t_.tones);
            status.setText("");
            break;
        case cmd::kFindNext: {
            SBEEP(state, t_.tones);
            state.findDirection = kFindDown;
            const std::u16string term = state.findTerm;
            SEARCHTE(term, state.findDirection, t_.editor, t_.tones);
            break;
        }
        default:
            break;
    }
}

// Enter: a search with the search box's text, remembered in the history, when the caret is in
// the search box; anywhere else Enter is not a command.
void CommandHandler::enterPressed() {
    if (!t_.focusInSearchBox()) {
        return;
    }
    SBEEP(t_.state, t_.tones);
    std::string term = t_.searchEditText();
    if (!keepBeforeSearch(term)) {
        return;
    }
    t_.state.searchTerm = std::move(term);
    SEARCH(t_.state, t_.list);
    ADDSEARC(t_.state, t_.ctx, t_.searchBox);
}

// A search that lists a record shows the first one in the editor: a changed text that cannot
// be kept stops it before the list, the caption or the history change.
bool CommandHandler::keepBeforeSearch(std::string_view term) {
    return !t_.editor.isTextChanged() || !searchFindsRecord(t_.state, term) ||
           t_.editor.keepChangedText();
}

// A history entry filters the list and names the term and the time in the caption; it is not
// added to the history again.
void CommandHandler::historyChosen(const std::string& entryText) {
    if (!keepBeforeSearch(entryText)) {
        return;
    }
    t_.state.searchTerm = entryText;
    QString caption = QString::fromLatin1(kCaptionPrefix);
    caption += fromText8(t_.state.searchTerm);
    caption += QString::fromLatin1(kCaptionGap);
    caption += QString::fromStdString(timeText(t_.ctx.clock.now()));
    t_.setCaption(caption);
    SEARCH(t_.state, t_.list);
}

// The selected row's record (by its Position column) becomes record CFN and is shown. When the
// editor's changed text cannot be kept, the choice is undone: the row selected before is
// selected again, and CFN and the editor stay as they were.
void CommandHandler::rowSelected(int row) {
    if (!t_.editor.keepChangedText()) {
        if (t_.restoreListRows) {
            t_.restoreListRows();
        }
        return;
    }
    t_.state.cfn = t_.list.rowPosition(row);
    t_.editor.setText(recordAt(t_.state, t_.ctx, t_.state.cfn, kHandlerProcedure));
    SBEEP(t_.state, t_.tones);
}

}  // namespace tw::ui
