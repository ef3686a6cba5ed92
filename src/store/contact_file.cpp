#include "store/contact_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/ordered_batches.h"
#include "common/parallel.h"
#include "common/runtime_error.h"

namespace tw {

std::string joinedText(const RecordTable& table, LineEnds ends) {
    return table.joined(recordDelimiter(ends));
}

namespace {

// Records converted to Windows-1252 per batch, bytes of a text per batch, and the most threads
// that convert batches at once.
constexpr std::size_t kBatchRecords = 4096;
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kMostConverters = 8;

// One batch converted to Windows-1252, in storage kept for the next batches (never filled
// with zeros first: only what is converted is written to it).
struct ConvertedBatch {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool fits = true;

    // Room for at least `needed` bytes; what it held is gone.
    char* room(std::size_t needed) {
        if (needed > capacity) {
            bytes.reset();
            capacity = std::max(needed, capacity + capacity / 2);
            bytes.reset(new char[capacity]);
        }
        return bytes.get();
    }
    std::string_view view() const { return std::string_view(bytes.get(), size); }
};

// Converts `count` batches on a few threads while the writer writes the earlier ones in order;
// `convert(b, batch)` fills batch b. False when a batch held a character the code page does not
// hold (nothing after it is written).
template <typename Convert>
bool writeConvertedBatches(WholeFileWriter& writer, std::size_t count, const Convert& convert) {
    bool allFit = true;
    runOrderedBatches<ConvertedBatch>(count, threadsFor(count, 2, kMostConverters), convert,
                                      [&](std::size_t, const ConvertedBatch& batch) {
                                          if (!batch.fits) {
                                              allFit = false;
                                              return false;
                                          }
                                          writer.append(batch.view());
                                          return true;
                                      });
    return allFit;
}

}  // namespace

bool appendJoinedRecords(WholeFileWriter& writer, const RecordTable& table, TextEncoding encoding,
                         LineEnds ends) {
    const std::string_view delimiter = recordDelimiter(ends);
    // At most the storage of the records' text and a delimiter each (Windows-1252 takes no
    // more bytes than UTF-8).
    writer.expectBytes(kUtf8Bom.size() + table.heldBytes() + table.count() * delimiter.size());
    if (encoding == TextEncoding::Utf8WithBom) {
        writer.append(kUtf8Bom);
    }
    if (encoding != TextEncoding::Windows1252) {
        table.writeJoined(delimiter, [&writer](std::string_view piece) { writer.append(piece); });
        return true;
    }
    // Windows-1252: the records converted a batch at a time, a batch of consecutive records on
    // each of a few threads, and the batches written in order as they are ready.
    const size_t count = table.count();
    const size_t batches = (count + kBatchRecords - 1) / kBatchRecords;
    return writeConvertedBatches(writer, batches, [&](size_t b, ConvertedBatch& batch) {
        const size_t from = b * kBatchRecords;
        const size_t to = std::min(count, from + kBatchRecords);
        size_t most = (to - from) * delimiter.size();
        for (size_t i = from; i < to; ++i) {
            most += table.record(i).size();
        }
        char* o = batch.room(most);
        batch.fits = true;
        for (size_t i = from; i < to; ++i) {
            if (i > 0) {
                std::memcpy(o, delimiter.data(), delimiter.size());
                o += delimiter.size();
            }
            const Windows1252Written written = writeUtf8AsWindows1252(table.record(i), o);
            o = written.end;
            if (!written.fits) {
                batch.fits = false;  // a character the code page does not hold
                break;
            }
        }
        batch.size = static_cast<size_t>(o - batch.bytes.get());
    });
}

bool appendFileText(WholeFileWriter& writer, std::string_view text, TextEncoding encoding) {
    writer.expectBytes(kUtf8Bom.size() + text.size());
    if (encoding == TextEncoding::Utf8WithBom) {
        writer.append(kUtf8Bom);
    }
    if (encoding != TextEncoding::Windows1252) {
        writer.append(text);
        return true;
    }
    // Windows-1252: the text converted a piece at a time on a few threads, each piece but the
    // first starting where a character begins at or after its place, and the pieces written in
    // order. The first starts at the text's start, so bytes there that begin no character are
    // converted (and refused) rather than passed over.
    const auto pieceStart = [text](size_t at) {
        at = std::min(text.size(), at);
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
        return at;
    };
    const size_t pieces = (text.size() + kBatchBytes - 1) / kBatchBytes;
    return writeConvertedBatches(writer, pieces, [&](size_t p, ConvertedBatch& batch) {
        const size_t from = p == 0 ? 0 : pieceStart(p * kBatchBytes);
        const std::string_view piece = text.substr(from, pieceStart((p + 1) * kBatchBytes) - from);
        const Windows1252Written written = writeUtf8AsWindows1252(piece, batch.room(piece.size()));
        batch.fits = written.fits;
        batch.size = static_cast<size_t>(written.end - batch.bytes.get());
    });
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
