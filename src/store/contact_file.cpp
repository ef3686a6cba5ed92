#include "store/contact_file.h"

#include <algorithm>
#include <cstring>

#include "common/parallel.h"
#include "common/runtime_error.h"

namespace tw {

std::string joinedText(const RecordTable& table, LineEnds ends) {
    return table.joined(recordDelimiter(ends));
}

namespace {

// Records converted to Windows-1252 per batch, and the most batches converted at once.
constexpr std::size_t kBatchRecords = 8192;
constexpr std::size_t kMostBatches = 8;
// Bytes of a text converted to Windows-1252 per piece.
constexpr std::size_t kPieceBytes = std::size_t{2} << 20;

}  // namespace

bool appendJoinedRecords(WholeFileWriter& writer, const RecordTable& table, TextEncoding encoding,
                         LineEnds ends) {
    if (encoding == TextEncoding::Utf8WithBom) {
        writer.append(kUtf8Bom);
    }
    const std::string_view delimiter = recordDelimiter(ends);
    if (encoding != TextEncoding::Windows1252) {
        table.writeJoined(delimiter, [&writer](std::string_view piece) { writer.append(piece); });
        return true;
    }
    // Windows-1252: the records are converted a batch at a time, a few consecutive batches at
    // once on threads of their own, and the batches handed to the writer in order.
    const size_t count = table.count();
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
                if (!appendUtf8AsWindows1252(out, table.record(i))) {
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

int writeJoinedRecords(const std::filesystem::path& file, const RecordTable& table,
                       TextEncoding encoding, LineEnds ends, bool sync, WriteRules rules) {
    WholeFileWriter writer(file, sync, rules);
    if (!appendJoinedRecords(writer, table, encoding, ends)) {
        return err::kInternalError;  // the writer, dropped unfinished, changes nothing
    }
    return writer.finish();
}

}  // namespace tw
