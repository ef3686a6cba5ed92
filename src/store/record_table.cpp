#include "store/record_table.h"

#include <algorithm>
#include <utility>

#include "common/case_folding.h"
#include "common/parallel.h"
#include "common/trim.h"
#include "store/record_split.h"
#include "store/term_matcher.h"

namespace tw {

std::string_view recordTitle(std::string_view record) {
    // A CR LF pair ends the title at its CR, an LF alone at itself; a CR alone stays in it.
    const size_t lf = record.find('\n');
    if (lf == std::string_view::npos) {
        return record;
    }
    return record.substr(0, lf > 0 && record[lf - 1] == '\r' ? lf - 1 : lf);
}

std::size_t RecordTable::textBytes() const {
    std::size_t bytes = 0;
    for (const std::string_view r : entries_) {
        bytes += r.size();
    }
    return bytes;
}

std::size_t RecordTable::heldBytes() const {
    std::size_t bytes = textHeldBytes_;
    for (const auto& [start, own] : owned_) {
        bytes += own->capacity();
    }
    return bytes;
}

std::string_view RecordTable::own(std::string text) {
    auto held = std::make_unique<std::string>(std::move(text));
    const std::string_view view = *held;
    owned_.emplace(held->data(), std::move(held));
    return view;
}

void RecordTable::replace(std::size_t index, std::string text) {
    if (changed_[index]) {
        owned_.erase(entries_[index].data());
    }
    entries_[index] = own(std::move(text));
    changed_[index] = true;
}

void RecordTable::insert(std::size_t index, std::string text) {
    const std::string_view view = own(std::move(text));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), view);
    changed_.insert(changed_.begin() + static_cast<std::ptrdiff_t>(index), true);
}

void RecordTable::append(std::string text) {
    insert(entries_.size(), std::move(text));
}

std::string RecordTable::remove(std::size_t index) {
    std::string text;
    if (changed_[index]) {
        const auto held = owned_.find(entries_[index].data());
        text = std::move(*held->second);
        owned_.erase(held);
    } else {
        text = std::string(entries_[index]);
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    changed_.erase(changed_.begin() + static_cast<std::ptrdiff_t>(index));
    return text;
}

void RecordTable::clear() {
    RecordSpans().swap(entries_);
    std::vector<bool>().swap(changed_);
    owned_.clear();
    text_.reset();
    textHeldBytes_ = 0;
}

bool RecordTable::trimSpaces(std::size_t index) {
    if (!changed_[index]) {
        return false;  // a built record has no spaces at its ends: the build took them off
    }
    const std::string_view view = entries_[index];
    if (view.empty() || (view.front() != ' ' && view.back() != ' ')) {
        return false;
    }
    std::string& text = *owned_.at(view.data());
    trimInPlace(text, " ");  // erased in place: the text still starts where it did
    entries_[index] = std::string_view(text);
    return true;
}

namespace {
bool isRecordEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}
constexpr std::string_view kMark = "++++";
}  // namespace

void RecordTable::settleAsBuilt() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view text = entries_[i];
        if (!changed_[i] ||
            ((text.empty() || (!isRecordEdge(text.front()) && !isRecordEdge(text.back()))) &&
             text.find(kMark) == std::string_view::npos)) {
            continue;
        }
        RecordTable pieces;
        RecordTableBuilder builder(pieces);
        builder.feed(text);
        builder.finish();
        replace(i, std::string(pieces.record(0)));
        for (std::size_t k = 1; k < pieces.count(); ++k) {
            insert(i + k, std::string(pieces.record(k)));
        }
        i += pieces.count() - 1;
    }
}

std::string RecordTable::joined(std::string_view delimiter) const {
    std::string text;
    if (entries_.empty()) {
        return text;
    }
    text.reserve(textBytes() + delimiter.size() * (entries_.size() - 1));
    writeJoined(delimiter, [&text](std::string_view piece) { text += piece; });
    return text;
}

namespace {
// Records per thread below which searching in parallel gains nothing.
constexpr std::size_t kRecordsPerWorker = 16384;
constexpr std::size_t kMostWorkers = 8;
}  // namespace

std::vector<std::int32_t> RecordTable::matches(std::string_view term, TextEncoding encoding,
                                               std::size_t limit) const {
    const std::string foldedTerm = foldCase(term, encoding);
    const TermMatcher matcher(foldedTerm);
    // A term of ASCII alone is found in the records as they are (most searches): only a record
    // that may hold a character folding to ASCII is folded first.
    const AsciiTermMatcher asciiMatcher(foldedTerm);
    const bool asciiTerm = std::all_of(foldedTerm.begin(), foldedTerm.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const bool unicode = encoding != TextEncoding::Windows1252;
    const std::size_t count = entries_.size();
    const std::size_t workers = threadsFor(count, kRecordsPerWorker, kMostWorkers);
    const std::size_t slice = count == 0 ? 0 : (count + workers - 1) / workers;
    // Each slice searches its records, folding those it must one at a time into a buffer of
    // its own, and notes the matches; the slices' matches, in order, are the table's.
    std::vector<std::vector<std::int32_t>> hits(workers);
    runInParallel(workers, [&](std::size_t w) {
        const std::size_t from = std::min(count, w * slice);
        const std::size_t to = std::min(count, from + slice);
        std::string folded;
        std::vector<std::int32_t>& found = hits[w];
        for (std::size_t i = from; i < to && found.size() < limit; ++i) {
            const std::string_view record = entries_[i];
            if (record.empty()) {
                continue;
            }
            bool hit = false;
            if (asciiTerm) {
                hit = asciiMatcher.matches(record);
                if (!hit && unicode && AsciiTermMatcher::mayFoldToAscii(record)) {
                    foldCaseInto(folded, record, encoding);
                    hit = matcher.matches(folded);
                }
            } else {
                foldCaseInto(folded, record, encoding);
                hit = matcher.matches(folded);
            }
            if (hit) {
                found.push_back(static_cast<std::int32_t>(i));
            }
        }
    });
    std::vector<std::int32_t> all = std::move(hits[0]);
    for (std::size_t w = 1; w < workers && all.size() < limit; ++w) {
        all.insert(all.end(), hits[w].begin(), hits[w].end());
    }
    if (all.size() > limit) {
        all.resize(limit);
    }
    return all;
}

// The builder.

namespace {
// The Windows-1252 bytes converted at a time: enough for a few threads to share.
constexpr std::size_t kWindows1252Batch = std::size_t{32} << 20;
}  // namespace

void RecordTableBuilder::feedWindows1252(std::string_view bytes) {
    if (windows1252_.capacity() < kWindows1252Batch) {
        windows1252_.reserve(kWindows1252Batch);
    }
    windows1252_.append(bytes);
    if (windows1252_.size() >= kWindows1252Batch) {
        appendWindows1252AsUtf8InParallel(text_, windows1252_);
        windows1252_.clear();
    }
}

void RecordTableBuilder::adopt(std::string text, std::size_t from, std::size_t length) {
    auto held = std::make_shared<const std::string>(std::move(text));
    adoptedText_ = *held;  // taken after the move: a short string's bytes move with it
    adoptedBytes_ = held->capacity();
    adopted_ = std::move(held);
    from_ = from;
    length_ = length;
}

void RecordTableBuilder::adopt(ByteBuffer text, std::size_t from, std::size_t length) {
    auto held = std::make_shared<const ByteBuffer>(std::move(text));
    adoptedText_ = held->view();
    adoptedBytes_ = held->size();
    adopted_ = std::move(held);
    from_ = from;
    length_ = length;
}

void RecordTableBuilder::convertSoFar(void (*convert)(std::string&)) {
    // Once a run, early in the file as a rule: the text so far goes through a string.
    std::string soFar(text_.view());
    convert(soFar);
    text_.clear();
    text_.append(soFar);
}

std::string_view RecordTableBuilder::holdText(RecordTable& built) {
    if (adopted_) {
        built.textHeldBytes_ = adoptedBytes_;
        built.text_ = std::move(adopted_);
        return adoptedText_;
    }
    if (text_.capacity() > text_.size() + text_.size() / 8 + 64) {
        text_.shrinkToFit();  // grown more than reserved: the room left over goes back
    }
    auto held = std::make_shared<const GrowableBytes>(std::move(text_));
    built.textHeldBytes_ = held->capacity();
    const std::string_view text = held->view();
    built.text_ = std::move(held);
    return text;
}

void RecordTableBuilder::finish() {
    if (!windows1252_.empty()) {
        appendWindows1252AsUtf8InParallel(text_, windows1252_);
    }
    std::string().swap(windows1252_);
    // The text moves into the table first: the spans point into it where it then stays.
    RecordTable built;
    const std::string_view text = holdText(built);
    const std::size_t last = std::min(text.size(), from_ + std::min(length_, text.size()));
    const std::size_t start = std::min(from_, last);
    // A large text is split in slices on a few threads.
    built.entries_ = splitRecordSpans(text.substr(start, last - start));
    built.changed_.assign(built.entries_.size(), false);
    table_ = std::move(built);
}

}  // namespace tw
