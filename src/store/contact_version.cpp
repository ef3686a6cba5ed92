/*
 * Turns the bytes of a crm.txt version into records, and the outcome of a merge back into texts
 * and a status line. The bytes are decoded, checked for blankness, brought to the wanted line
 * breaks and only then split into records. A merge works on views of both sides and names each
 * kept record by side and index, from which the texts are copied out. The views own nothing, so
 * both record lists must stay alive and unchanged until that copy is made.
 */
#include "store/contact_version.h"

#include <utility>

#include "common/local_time.h"
#include "common/trim.h"

namespace tw {

namespace {

// Replaces every `from` in `text` by `to`, in one pass.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t at = 0;
    // The search resumes behind each hit in the source, so inserted text is never searched again;
    // `from` must not be empty, or `at` would stop advancing.
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
        out.append(text, at, hit - at);
        out.append(to);
        at = hit + from.size();
    }
    out.append(text, at);
    text = std::move(out);
}

// Each lone LF of `text` as CR LF.
void lfToCrLf(std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source, not in `out`, so existing pairs stay single: "a\nb\r\n"
        // becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    text = std::move(out);
}

// "1 record" or "3 records".
std::string recordsText(std::size_t n) {
    return numberText(static_cast<std::int64_t>(n)) + (n == 1 ? " record" : " records");
}

}  // namespace

ContactVersion readContactVersion(std::string_view bytes, std::optional<LineEnds> ends) {
    ContactVersion version;
    DecodedText decoded = decodeFileText(bytes);
    version.encoding = decoded.encoding;
    // Taken before any conversion, so it tells the file's own line breaks even when the records
    // get those of `ends`.
    version.lineEnds = detectLineEnds(decoded.text);
    version.blank = trimChars(decoded.text, " ").empty();
    if (version.blank) {
        return version;
    }
    if (ends && *ends != version.lineEnds) {
        if (*ends == LineEnds::Lf) {
            replaceAll(decoded.text, "\r\n", "\n");
        } else {
            lfToCrLf(decoded.text);
        }
    }
    // The decoded text becomes the table's own text, without another copy.
    RecordTableBuilder builder(version.records);
    // Read ahead of the call, because the text is moved from within its argument list.
    const std::size_t length = decoded.text.size();
    builder.adopt(std::move(decoded.text), 0, length);
    builder.finish();
    return version;
}

std::vector<std::string_view> recordViews(const RecordTable& table) {
    std::vector<std::string_view> views;
    views.reserve(table.count());
    for (std::size_t i = 0; i < table.count(); ++i) {
        views.push_back(table.record(i));
    }
    return views;
}

std::vector<std::string_view> recordViews(const std::vector<std::string>& records) {
    return {records.begin(), records.end()};
}

std::vector<std::string> mergedTexts(const std::vector<MergedRecord>& merged,
                                     std::span<const std::string_view> ours,
                                     std::span<const std::string_view> theirs) {
    std::vector<std::string> texts;
    texts.reserve(merged.size());
    for (const MergedRecord& r : merged) {
        // Each index counts within its own side, so both spans must keep the order the merge saw.
        texts.emplace_back(r.side == MergeSide::Ours ? ours[r.index] : theirs[r.index]);
    }
    return texts;
}

std::string mergeStatusText(std::string_view name, const MergeCounts& counts, bool withoutBase) {
    std::string text = "Merged ";
    text += name;
    text += ": ";
    // The other two counts are left out of this wording.
    if (withoutBase) {
        // Without the version both started from, nothing tells a change from an old record.
        text += "no earlier version in backup/, so every record of both versions is kept (";
        text += recordsText(counts.taken);
        text += " added)";
        return text;
    }
    text += recordsText(counts.taken);
    text += " taken, ";
    text += numberText(static_cast<std::int64_t>(counts.keptBoth));
    text += " kept in both versions";
    if (counts.keptChanged > 0) {
        text += ", ";
        text += numberText(static_cast<std::int64_t>(counts.keptChanged));
        text += " changed on one side and deleted on the other kept";
    }
    return text;
}

}  // namespace tw
