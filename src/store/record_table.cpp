#include "store/record_table.h"

#include <cstring>
#include <utility>

#include "common/case_folding.h"
#include "common/trim.h"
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
    for (const std::string& r : records_) {
        bytes += r.size();
    }
    return bytes;
}

std::size_t RecordTable::heldBytes() const {
    std::size_t bytes = 0;
    for (const std::string& r : records_) {
        bytes += r.capacity() > std::string().capacity() ? r.capacity() : 0;
    }
    return bytes;
}

void RecordTable::replace(std::size_t index, std::string text) {
    records_[index] = std::move(text);
    if (foldedValid_) {
        folded_.fold(index, records_[index], foldedAs_);
    }
}

void RecordTable::insert(std::size_t index, std::string text) {
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), std::move(text));
    if (foldedValid_) {
        folded_.insert(index);
        folded_.fold(index, records_[index], foldedAs_);
    }
}

void RecordTable::append(std::string text) {
    insert(records_.size(), std::move(text));
}

std::string RecordTable::remove(std::size_t index) {
    std::string text = std::move(records_[index]);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
    if (foldedValid_) {
        folded_.erase(index);
    }
    return text;
}

void RecordTable::clear() {
    std::vector<std::string>().swap(records_);
    forgetFolding();
}

bool RecordTable::trimSpaces(std::size_t index) {
    std::string& record = records_[index];
    if (record.empty() || (record.front() != ' ' && record.back() != ' ')) {
        return false;
    }
    trimInPlace(record, " ");
    if (foldedValid_) {
        folded_.fold(index, record, foldedAs_);
    }
    return true;
}

std::string RecordTable::joined(std::string_view delimiter) const {
    std::string text;
    if (records_.empty()) {
        return text;
    }
    text.reserve(textBytes() + delimiter.size() * (records_.size() - 1));
    writeJoined(delimiter, [&text](std::string_view piece) { text += piece; });
    return text;
}

void RecordTable::forgetFolding() const {
    folded_.clear();
    foldedValid_ = false;
}

const FoldedRecords& RecordTable::foldedFor(TextEncoding encoding) const {
    const bool unicode = encoding != TextEncoding::Windows1252;
    const bool foldedUnicode = foldedAs_ != TextEncoding::Windows1252;
    if (!foldedValid_ || unicode != foldedUnicode) {
        // Room for the records New appends later, so appending one moves no entry.
        folded_.foldAll(records_, records_.capacity(), encoding);
        foldedAs_ = encoding;
        foldedValid_ = true;
    }
    return folded_;
}

void RecordTable::prepareSearch(TextEncoding encoding) const {
    foldedFor(encoding);
}

std::vector<std::int32_t> RecordTable::matches(std::string_view term, TextEncoding encoding,
                                               std::size_t limit) const {
    const std::string foldedTerm = foldCase(term, encoding);
    const TermMatcher matcher(foldedTerm);
    const FoldedRecords& folded = foldedFor(encoding);
    std::vector<std::int32_t> hits;
    for (size_t i = 0; i < folded.size() && hits.size() < limit; ++i) {
        if (matcher.matches(folded[i])) {
            hits.push_back(static_cast<std::int32_t>(i));
        }
    }
    return hits;
}

// The builder.

namespace {
bool isRecordEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}
constexpr std::string_view kMark = "++++";
}  // namespace

RecordTableBuilder::RecordTableBuilder(RecordTable& table)
    : records_(table.records_), table_(table) {
    table_.forgetFolding();
    if (records_.empty()) {
        records_.emplace_back();
    } else {
        records_.front().clear();
    }
}

void RecordTableBuilder::appendContent(std::string_view bytes) {
    if (!started_) {
        // Leading CR, LF and spaces never enter the record.
        size_t skip = 0;
        while (skip < bytes.size() && isRecordEdge(bytes[skip])) {
            ++skip;
        }
        bytes.remove_prefix(skip);
        if (bytes.empty()) {
            return;
        }
        started_ = true;
    }
    records_[index_].append(bytes);
}

void RecordTableBuilder::endRecord() {
    std::string& record = records_[index_];
    size_t end = record.size();
    while (end > 0 && isRecordEdge(record[end - 1])) {
        --end;
    }
    record.resize(end);
    if (record.capacity() > 2 * end + 4096) {
        record.shrink_to_fit();  // storage lent by a much longer old record goes back
    }
    ++index_;
    started_ = false;
    if (index_ < records_.size()) {
        records_[index_].clear();
    } else {
        records_.emplace_back();
    }
}

void RecordTableBuilder::feed(std::string_view bytes) {
    // Delimiters are found left to right without overlap: in a run of plus signs every full
    // four make one, and the rest are text of the record that follows.
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == '+') {
            ++pos;
            if (++plusRun_ == kMark.size()) {
                plusRun_ = 0;
                endRecord();
            }
            continue;
        }
        if (plusRun_ > 0) {
            appendContent(std::string_view(kMark.data(), plusRun_));
            plusRun_ = 0;
        }
        if (!started_) {
            // A record starts here: room for all of it up to the next delimiter in these bytes,
            // so it is allocated once rather than grown at each plus sign in its text.
            const size_t end = bytes.find(kMark, pos);
            records_[index_].reserve((end == std::string_view::npos ? bytes.size() : end) - pos);
        }
        const void* plus = std::memchr(bytes.data() + pos, '+', bytes.size() - pos);
        const size_t next =
            plus == nullptr ? bytes.size()
                            : static_cast<size_t>(static_cast<const char*>(plus) - bytes.data());
        appendContent(bytes.substr(pos, next - pos));
        pos = next;
    }
}

void RecordTableBuilder::convertSoFar(void (*convert)(std::string&)) {
    for (std::size_t i = 0; i <= index_ && i < records_.size(); ++i) {
        convert(records_[i]);
    }
}

void RecordTableBuilder::finish() {
    if (plusRun_ > 0) {
        appendContent(std::string_view(kMark.data(), plusRun_));
        plusRun_ = 0;
    }
    endRecord();
    records_.resize(index_);  // drops the record endRecord began and any left from before
    table_.forgetFolding();
}

}  // namespace tw
