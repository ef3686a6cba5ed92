#include "search/search_history.h"

#include <optional>
#include <string>
#include <vector>

#include "common/case_folding.h"
#include "common/file_fingerprint.h"
#include "common/file_io.h"
#include "common/private_files.h"
#include "common/text_encoding.h"
#include "common/trim.h"

namespace tw {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// Characters trimmed from both ends of the history text.
constexpr std::string_view kHistoryEnds = "\r\n ";

std::filesystem::path historyFile(const CoreContext& ctx) {
    return ctx.dataFile(kHistoryFileName.data());
}

// The first `limit` lines of the text, split at CR LF (an empty text is one empty line).
std::vector<std::string_view> firstLines(std::string_view text, int limit) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (static_cast<int>(lines.size()) < limit) {
        size_t at = text.find(kLineBreak, from);
        if (at == std::string_view::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, at - from));
        from = at + kLineBreak.size();
    }
    return lines;
}

// Takes the bytes of searchterms.txt as the history in memory.
void takeHistory(ProgramState& state, std::string_view bytes, const FileFingerprint& read) {
    DecodedText decoded = decodeFileText(bytes);
    state.historyFileEncoding = decoded.encoding;
    std::string text = std::move(decoded.text);
    if (text.empty()) {  // no bytes, or only the byte-order mark
        text = kDefaultHistory;
    }
    trimInPlace(text, kHistoryEnds);
    state.history = std::move(text);
    state.historyFile = read;
}

// Lists the first five lines of the history in the search box, `editText` in its edit field.
void showHistory(const ProgramState& state, SearchBoxPort& box, std::string_view editText) {
    const std::vector<std::string_view> lines = firstLines(state.history, kHistoryLimit);
    box.clear();
    box.setEditText(editText);
    for (size_t i = 0; i < lines.size(); ++i) {
        box.insertItem(static_cast<int>(i), lines[i]);
    }
}

}  // namespace

// Reads searchterms.txt into the history, makes its first line the search term and lists the
// first five lines in the search box.
void LOADCOMB(ProgramState& state, CoreContext& ctx, SearchBoxPort& box) {
    // The terms are the user's words: a new file is as private as crm.txt, an old one made so.
    ReadResult read = readWholeFile(historyFile(ctx), contactFileMode(ctx));
    keepAsPrivateAsContactFile(ctx, historyFile(ctx));
    state.historyFileUnread = read.error != 0 && read.existed;
    if (read.error != 0) {
        ctx.errors.report(read.error, "LOADCOMB");
        read.bytes.clear();  // go on as with an empty file
        read.fingerprint = {};
    }
    takeHistory(state, read.bytes, read.fingerprint);
    state.searchTerm = std::string(firstLines(state.history, kHistoryLimit).front());
    showHistory(state, box, state.searchTerm);
}

// Writes the search term at the top of searchterms.txt unless one of the first five lines
// already equals it ignoring case, then reloads the history. The file is checked under its
// lock first: terms another program wrote since this run read it are taken in and stay.
void ADDSEARC(ProgramState& state, CoreContext& ctx, SearchBoxPort& box) {
    bool changed = false;
    const ReplaceCheck check{
        state.historyFile, [&](const std::optional<std::string>& present) {
            // Gone counts as emptied: the defaults, as at a load.
            const std::string_view bytes =
                present ? std::string_view(*present) : std::string_view();
            takeHistory(state, bytes, {true, bytes.size(), 0, 0, contentHash(bytes)});
            changed = true;
            return true;
        }};
    // A history this run could not read is never written over: the term is lost, as with a
    // failed write, and the reload shows the file's own terms once it can be read.
    std::optional<WholeFileWriter> writer;
    if (!state.historyFileUnread) {
        // The terms are the user's words: the file is kept as private as crm.txt.
        writer.emplace(historyFile(ctx), ctx.syncWrites,
                       privateRules(ctx, WriteRules{.check = &check}));
    }

    // Compared as searchterms.txt's encoding folds letter case.
    const TextEncoding folding = state.historyFileEncoding;
    const std::string term = foldCase(state.searchTerm, folding);
    for (std::string_view line : firstLines(state.history, kHistoryLimit)) {
        if (foldCase(line, folding) == term) {
            // Already shown: the file stays as it is, and so does the search box unless the
            // file held another program's terms.
            if (changed) {
                showHistory(state, box, state.searchTerm);
            }
            return;
        }
    }
    std::string text;
    text.reserve(state.searchTerm.size() + kLineBreak.size() + state.history.size());
    text.append(state.searchTerm).append(kLineBreak).append(state.history);
    trimInPlace(text, kHistoryEnds);
    state.history = std::move(text);

    if (writer) {
        // A Windows-1252 history that cannot hold the new term becomes UTF-8: the file is the
        // program's own list, and no term is written as anything but itself.
        std::optional<std::string> bytes = encodeFileText(state.history, state.historyFileEncoding);
        if (!bytes) {
            bytes = encodeFileText(state.history, TextEncoding::Utf8);
        }
        writer->append(*bytes);
        const int error = writer->finish();
        if (error != 0) {
            ctx.errors.report(error, "ADDSEARC");
        }
    }
    LOADCOMB(state, ctx, box);
}

}  // namespace tw
