#include "store/contact_file.h"

#include <algorithm>
#include <cstring>

#include "common/parallel.h"
#include "common/runtime_error.h"

namespace tw {

std::string_view trimChars(std::string_view text, std::string_view set) {
    // The sets are one to three characters: a plain loop beats a library call per byte.
    auto inSet = [set](char c) {
        for (const char s : set) {
            if (s == c) {
                return true;
            }
        }
        return false;
    };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && inSet(text[first])) {
        ++first;
    }
    while (last > first && inSet(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

void trimInPlace(std::string& text, std::string_view set) {
    const std::string_view kept = trimChars(text, set);
    const size_t first = static_cast<size_t>(kept.data() - text.data());
    text.erase(first + kept.size());
    text.erase(0, first);
}

namespace {
bool isRecordEdge(char c) {
    return c == '\r' || c == '\n' || c == ' ';
}
}  // namespace

RecordSplitter::RecordSplitter(std::vector<std::string>& records) : records_(records) {
    if (records_.empty()) {
        records_.emplace_back();
    } else {
        records_.front().clear();
    }
}

void RecordSplitter::appendContent(std::string_view bytes) {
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

void RecordSplitter::endRecord() {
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

void RecordSplitter::feed(std::string_view bytes) {
    // Delimiters are found left to right without overlap: in a run of plus signs every full
    // four make one, and the rest are text of the record that follows.
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == '+') {
            ++pos;
            if (++plusRun_ == kDelimiterMark.size()) {
                plusRun_ = 0;
                endRecord();
            }
            continue;
        }
        if (plusRun_ > 0) {
            appendContent(std::string_view(kDelimiterMark.data(), plusRun_));
            plusRun_ = 0;
        }
        if (!started_) {
            // A record starts here: room for all of it up to the next delimiter in these bytes,
            // so it is allocated once rather than grown at each plus sign in its text.
            const size_t end = bytes.find(kDelimiterMark, pos);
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

void RecordSplitter::convertSoFar(void (*convert)(std::string&)) {
    for (std::size_t i = 0; i <= index_ && i < records_.size(); ++i) {
        convert(records_[i]);
    }
}

void RecordSplitter::finish() {
    if (plusRun_ > 0) {
        appendContent(std::string_view(kDelimiterMark.data(), plusRun_));
        plusRun_ = 0;
    }
    endRecord();
    records_.resize(index_);  // drops the record endRecord began and any left from before
}

std::vector<std::string> splitRecords(std::string_view text) {
    std::vector<std::string> records;
    RecordSplitter splitter(records);
    splitter.feed(text);
    splitter.finish();
    return records;
}

std::string joinRecords(const std::vector<std::string>& records, LineEnds ends) {
    if (records.empty()) {
        return {};
    }
    const std::string_view delimiter = recordDelimiter(ends);
    size_t size = delimiter.size() * (records.size() - 1);
    for (const auto& r : records) {
        size += r.size();
    }
    std::string joined;
    joined.reserve(size);
    joined += records.front();
    for (size_t i = 1; i < records.size(); ++i) {
        joined += delimiter;
        joined += records[i];
    }
    return joined;
}

namespace {

// Records converted to Windows-1252 per batch, and the most batches converted at once.
constexpr std::size_t kBatchRecords = 8192;
constexpr std::size_t kMostBatches = 4;
// Bytes of a text converted to Windows-1252 per piece.
constexpr std::size_t kPieceBytes = std::size_t{2} << 20;

}  // namespace

bool appendJoinedRecords(WholeFileWriter& writer, const std::vector<std::string>& records,
                         TextEncoding encoding, LineEnds ends) {
    if (encoding == TextEncoding::Utf8WithBom) {
        writer.append(kUtf8Bom);
    }
    const std::string_view delimiter = recordDelimiter(ends);
    if (encoding != TextEncoding::Windows1252) {
        for (size_t i = 0; i < records.size(); ++i) {
            if (i > 0) {
                writer.append(delimiter);
            }
            writer.append(records[i]);
        }
        return true;
    }
    // Windows-1252: the records are converted a batch at a time, a few consecutive batches at
    // once on threads of their own, and the batches handed to the writer in order.
    const size_t count = records.size();
    const size_t batches = threadsFor(count, kBatchRecords, kMostBatches);
    std::vector<std::string> converted(batches);
    std::vector<char> fits(batches);
    for (size_t first = 0; first < count; first += batches * kBatchRecords) {
        runInParallel(batches, [&](size_t b) {
            std::string& out = converted[b];
            out.clear();
            fits[b] = true;
            const size_t from = std::min(count, first + b * kBatchRecords);
            const size_t to = std::min(count, from + kBatchRecords);
            for (size_t i = from; i < to; ++i) {
                if (i > 0) {
                    out += delimiter;
                }
                if (!appendUtf8AsWindows1252(out, records[i])) {
                    fits[b] = false;
                    return;
                }
            }
        });
        for (size_t b = 0; b < batches; ++b) {
            if (!fits[b]) {
                return false;  // a character the code page does not hold
            }
            writer.append(converted[b]);
        }
    }
    return true;
}

bool appendFileText(WholeFileWriter& writer, std::string_view text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8WithBom) {
        writer.append(kUtf8Bom);
    }
    if (encoding != TextEncoding::Windows1252) {
        writer.append(text);
        return true;
    }
    // Windows-1252: the text converted a piece at a time, a few consecutive pieces at once on
    // threads of their own, each piece ending where a character begins.
    auto pieceEnd = [text](size_t at) {
        size_t end = std::min(text.size(), at + kPieceBytes);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        return end;
    };
    const size_t pieces = threadsFor(text.size(), kPieceBytes, kMostBatches);
    std::vector<std::string> converted(pieces);
    std::vector<char> fits(pieces);
    std::vector<size_t> starts(pieces + 1);
    for (size_t at = 0; at < text.size();) {
        starts[0] = at;
        for (size_t p = 0; p < pieces; ++p) {
            starts[p + 1] = pieceEnd(starts[p]);
        }
        runInParallel(pieces, [&](size_t p) {
            converted[p].clear();
            fits[p] = appendUtf8AsWindows1252(converted[p],
                                              text.substr(starts[p], starts[p + 1] - starts[p]));
        });
        for (size_t p = 0; p < pieces; ++p) {
            if (!fits[p]) {
                return false;  // a character the code page does not hold
            }
            writer.append(converted[p]);
        }
        at = starts[pieces];
    }
    return true;
}

int writeJoinedRecords(const std::filesystem::path& file, const std::vector<std::string>& records,
                       TextEncoding encoding, LineEnds ends, bool sync, WriteRules rules) {
    WholeFileWriter writer(file, sync, rules);
    if (!appendJoinedRecords(writer, records, encoding, ends)) {
        return err::kInternalError;  // the writer, dropped unfinished, changes nothing
    }
    return writer.finish();
}

std::string_view recordTitle(std::string_view record) {
    // A CR LF pair ends the title at its CR, an LF alone at itself; a CR alone stays in it.
    const size_t lf = record.find('\n');
    if (lf == std::string_view::npos) {
        return record;
    }
    return record.substr(0, lf > 0 && record[lf - 1] == '\r' ? lf - 1 : lf);
}

}  // namespace tw
