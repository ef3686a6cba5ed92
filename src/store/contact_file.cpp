#include "store/contact_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
// Waits for a thread when leaving the scope, however it is left.
struct JoinAtEnd {
    explicit JoinAtEnd(std::thread& t) : thread(t) {}
    JoinAtEnd(const JoinAtEnd&) = delete;
    JoinAtEnd& operator=(const JoinAtEnd&) = delete;
    ~JoinAtEnd() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::thread& thread;
};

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
    // once on threads of their own, and the batches handed to the writer in order; the next
    // few batches are converted while these are being written.
    const size_t count = table.count();
    const size_t batches = threadsFor(count, kBatchRecords, kMostBatches);
    const size_t step = batches * kBatchRecords;
    std::vector<std::string> converted[2] = {std::vector<std::string>(batches),
                                             std::vector<std::string>(batches)};
    std::vector<char> fits[2] = {std::vector<char>(batches), std::vector<char>(batches)};
    // Converts the batches from record `first` on into set `set`.
    const auto convert = [&](size_t set, size_t first) {
        runInParallel(batches, [&, set, first](size_t b) {
            std::string& out = converted[set][b];
            out.clear();
            fits[set][b] = true;
            const size_t from = std::min(count, first + b * kBatchRecords);
            const size_t to = std::min(count, from + kBatchRecords);
            for (size_t i = from; i < to; ++i) {
                if (i > 0) {
                    out += delimiter;
                }
                if (!appendUtf8AsWindows1252(out, table.record(i))) {
                    fits[set][b] = false;
                    return;
                }
            }
        });
    };
    if (count > 0) {
        convert(0, 0);
    }
    for (size_t first = 0, set = 0; first < count; first += step, set ^= 1) {
        std::exception_ptr failure;
        std::thread ahead;
        if (first + step < count) {
            const auto convertNext = [&, set, first] {
                try {
                    convert(set ^ 1, first + step);
                } catch (...) {
                    failure = std::current_exception();
                }
            };
            try {
                ahead = std::thread(convertNext);
            } catch (const std::system_error&) {
                convertNext();  // no thread to be had: converted here, before these are written
            }
        }
        bool allFit = true;
        {
            const JoinAtEnd join{ahead};
            for (size_t b = 0; b < batches; ++b) {
                if (!fits[set][b]) {
                    allFit = false;  // a character the code page does not hold
                    break;
                }
                writer.append(converted[set][b]);
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!allFit) {
            return false;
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
