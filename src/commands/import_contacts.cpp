#include "commands/import_contacts.h"

#include <optional>
#include <string_view>
#include <utility>

#include "import/import_file.h"
#include "import/new_contacts.h"
#include "import/vcard_cards.h"
#include "search/contact_list.h"
#include "store/contact_file.h"
#include "store/contact_store.h"

namespace tw {

namespace {

constexpr std::string_view kProcedure = "IMPORTVC";
constexpr std::string_view kParagraph = "\r\n\r\n";

// "1 contact" or "N contacts" (and the same for any noun).
std::string counted(std::size_t n, std::string_view noun) {
    std::string text = std::to_string(n) + ' ';
    text += noun;
    if (n != 1) {
        text += 's';
    }
    return text;
}

// What the files gave, all together.
struct Gathered {
    std::vector<std::string> records;  // in file order
    std::vector<std::string> sources;  // names of the files that hold contacts
    std::size_t unnamed = 0;
    std::vector<std::string> problems;  // one sentence a file that gave nothing
};

Gathered gather(const std::vector<ImportSource>& files, LineEnds ends) {
    Gathered g;
    for (const ImportSource& file : files) {
        const vcard::ImportFileBytes read = vcard::readImportFile(file.path);
        if (!read.problem.empty()) {
            g.problems.push_back(file.name + " could not be read (" + read.problem + ").");
            continue;
        }
        vcard::CardRecords cards = vcard::readVCards(read.bytes, ends);
        g.unnamed += cards.unnamed;
        if (cards.records.empty()) {
            std::string problem = file.name + " holds no vCard contacts";
            if (cards.cards > 0) {
                problem += cards.cards == 1 ? ": its one card has no name, address or number."
                                            : ": none of its " + std::to_string(cards.cards) +
                                                  " cards has a name, address or number.";
                g.unnamed -= cards.unnamed;  // told in the file's own sentence
            }
            g.problems.push_back(std::move(problem));
            continue;
        }
        g.sources.push_back(file.name);
        for (std::string& r : cards.records) {
            g.records.push_back(std::move(r));
        }
    }
    return g;
}

void appendProblems(std::string& text, const std::vector<std::string>& problems) {
    for (const std::string& p : problems) {
        if (!text.empty()) {
            text += kParagraph;
        }
        text += p;
    }
}

// The sentences after the question: what is left out.
std::string leftOutText(std::size_t alreadyThere, std::size_t unnamed) {
    std::string text;
    if (alreadyThere > 0) {
        text += counted(alreadyThere, "contact");
        text += alreadyThere == 1 ? " is already in crm.txt and is skipped."
                                  : " are already in crm.txt and are skipped.";
    }
    if (unnamed > 0) {
        if (!text.empty()) {
            text += "\r\n";
        }
        text += counted(unnamed, "card");
        text += unnamed == 1 ? " without any name, address or number is skipped."
                             : " without any name, address or number are skipped.";
    }
    return text;
}

// Takes the records appended from `from` (0-based) on off the table again (the table they
// were appended to, not one a merge made since).
void dropAppended(ProgramState& state, std::size_t from) {
    while (state.table.count() > from) {
        state.table.remove(state.table.count() - 1);
    }
}

// Where the first new record stands after the write: after the records there before, unless
// a merge with another program's changes moved it.
std::size_t firstNewRecord(const ProgramState& state, std::size_t before,
                           std::string_view firstText) {
    if (before < state.table.count() && state.table.record(before) == firstText) {
        return before;
    }
    for (std::size_t i = 0; i < state.table.count(); ++i) {
        if (state.table.record(i) == firstText) {
            return i;
        }
    }
    return before < state.table.count() ? before : 0;
}

}  // namespace

std::string fileNamesText(const std::vector<std::string>& names) {
    if (names.empty()) {
        return {};
    }
    if (names.size() > 3) {
        return names.front() + " and " + std::to_string(names.size() - 1) + " other files";
    }
    std::string text = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Reads the files, asks once, and on Yes appends the new contacts, writes crm.txt and shows the
// first of them.
ImportOutcome IMPORTVC(ProgramState& state, CoreContext& ctx, RecordCommandPorts ports,
                       const std::vector<ImportSource>& files) {
    if (files.empty()) {
        return {};
    }
    Gathered g = gather(files, state.contactFileLineEnds);
    const vcard::ExistingRecords existing{
        state.table.count(),
        [&state](std::size_t i) -> std::string_view { return state.table.record(i); }};
    vcard::NewContacts fresh = vcard::selectNewContacts(existing, std::move(g.records));
    std::vector<std::string> allNames;
    for (const ImportSource& f : files) {
        allNames.push_back(f.name);
    }
    const std::string from = fileNamesText(g.sources.empty() ? allNames : g.sources);

    if (fresh.records.empty()) {
        std::string text;
        if (fresh.alreadyThere > 0) {
            text = fresh.alreadyThere == 1
                       ? "The contact from " + from + " is already in crm.txt."
                       : "All " + std::to_string(fresh.alreadyThere) + " contacts from " + from +
                             " are already in crm.txt.";
            const std::string unnamed = leftOutText(0, g.unnamed);
            if (!unnamed.empty()) {
                text += "\r\n" + unnamed;
            }
        }
        appendProblems(text, g.problems);
        ctx.messageBox.show(text, "", BoxButtons::Ok,
                            fresh.alreadyThere > 0 ? BoxIcon::None : BoxIcon::Warning);
        ctx.status.setText("No contacts added from " + fileNamesText(allNames));
        return {};
    }
    if (refuseUnreadFile(state, ctx)) {
        return {};
    }

    const std::size_t n = fresh.records.size();
    std::string question = "Add " + counted(n, "contact") + " from " + from + " to crm.txt?";
    const std::string leftOut = leftOutText(fresh.alreadyThere, g.unnamed);
    if (!leftOut.empty()) {
        question += kParagraph;
        question += leftOut;
    }
    appendProblems(question, g.problems);
    if (ctx.messageBox.show(question, "", BoxButtons::YesNo, BoxIcon::Question) != BoxAnswer::Yes) {
        return {.asked = true};
    }
    // The first new contact replaces the editor's text: a changed text that cannot be kept
    // stops the import before anything changes.
    if (!ports.editor.keepChangedText()) {
        return {.asked = true, .textNotKept = true};
    }
    std::string allText;
    for (const std::string& r : fresh.records) {
        allText += r;
        allText += '\n';
    }
    const TextEncoding encodingBefore = state.contactFileEncoding;
    if (!settleContactEncoding(state, ctx, allText)) {
        ctx.status.setText("No contacts added: crm.txt stays in Windows-1252");
        return {.asked = true};
    }

    const std::size_t before = state.table.count();
    const std::int32_t cfnBefore = state.cfn;
    const std::string firstText = fresh.records.front();
    for (std::string& r : fresh.records) {
        state.table.append(std::move(r));
    }
    std::optional<RecordTable> tableBeforeMerge;
    const ContactWrite write = saveRecordTable(state, ctx, kProcedure, &tableBeforeMerge);
    if (write != ContactWrite::Written) {
        // Nothing reached crm.txt: the state goes back to what it was before the import, a
        // merge made on the way included (records taken off the merged table by count could be
        // the other program's). Its changes are still in crm.txt: the next write finds the file
        // changed again and merges them then.
        if (tableBeforeMerge) {
            state.table = std::move(*tableBeforeMerge);
            state.mergeNote.clear();
        }
        dropAppended(state, before);
        state.cfn = cfnBefore;
        // crm.txt was not rewritten, so it is still in the encoding it had (an agreement to
        // UTF-8 stays for the run).
        state.contactFileEncoding = encodingBefore;
        ctx.status.setText(write == ContactWrite::Declined
                               ? "No contacts added: crm.txt was changed by another program"
                               : "No contacts added: crm.txt could not be written");
        return {.asked = true};
    }

    DISPLAYC(state, ports.list);
    state.cfn = static_cast<std::int32_t>(firstNewRecord(state, before, firstText) + 1);
    const int row = state.cfn - 1;
    // The window's selection handling runs inside this call and makes the row's record current.
    ports.list.setRowState(row, kRowSelected, kRowSelected);
    LISTVIEW(ports.list, row, kRowFocused, kRowFocused);
    ports.list.ensureVisible(row);
    ports.editor.setText(recordAt(state, ctx, state.cfn, kProcedure));
    // A merge on the way is told now: no later command's status line may take it for its own.
    std::string done = counted(n, "contact") + " added from " + from;
    if (!state.mergeNote.empty()) {
        done += "; " + std::exchange(state.mergeNote, std::string());
    }
    ctx.status.setText(done);
    return {.added = n, .asked = true};
}

}  // namespace tw
