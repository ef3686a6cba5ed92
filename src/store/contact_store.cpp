#include "store/contact_store.h"

#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/local_time.h"
#include "common/runtime_error.h"
#include "common/text_encoding.h"
#include "common/trim.h"
#include "common/utf8.h"
#include "store/backup.h"
#include "store/contact_file.h"
#include "store/contact_merge.h"
#include "store/record_merge.h"

namespace tw {

namespace {
constexpr std::string_view kLoadProcedure = "LOADCRMF";
// Empty records that get a "Data Issue:" box of their own.
constexpr size_t kDataIssueBoxes = 10;
// The bytes of a file read checked as UTF-8 at a time, on a few threads.
constexpr std::size_t kUtf8CheckBatch = std::size_t{32} << 20;
// The piece of a written text converted to Windows-1252 at a time, to check how it reads.
constexpr std::size_t kReloadPieceBytes = std::size_t{1} << 20;

// How a load's end treats the merge's base.
enum class BaseKeys {
    Make,   // made from the table
    Noted,  // noted for these records already (by the write that wrote them)
};

void finishLoad(ProgramState& state, CoreContext& ctx, BaseKeys keys = BaseKeys::Make);
}  // namespace

// LOADCRMF: reads crm.txt (seeding a blank file), rebuilds the record table, flags empty
// records and shows the record count.
void LOADCRMF(ProgramState& state, CoreContext& ctx) {
    const auto file = ctx.dataFile(kContactFileName.data());
    // The file's text goes into the table's one buffer as it is read, so a large file is never
    // held twice. A later load that cannot read the file (locked by another program between
    // two commands) leaves the records in memory, and with them the exit backup, as they were.
    const bool reload = state.tableLoaded;
    // The split is one of bytes (delimiter, CR, LF and space are ASCII in both encodings). The
    // bytes go in as they are while they are valid UTF-8; from the first byte that is not,
    // the file is Windows-1252: the text so far is converted, and the rest of the file is
    // converted a piece at a time as it is read. The first piece is checked at once (a
    // Windows-1252 file shows itself there, as a rule); after it the text is checked in
    // batches of a few megabytes, each on a few threads.
    bool blank = true;         // spaces only so far (CR and LF count as content here)
    std::size_t markSeen = 0;  // bytes of a leading byte-order mark seen so far
    std::size_t offset = 0;    // bytes read so far
    Utf8Validator utf8;
    std::size_t checked = 0;  // the bytes of the text so far that `utf8` was fed
    bool windows1252 = false;
    auto checkUtf8 = [&](const RecordTableBuilder& splitter) {
        const std::string_view fed = splitter.fed();
        utf8.feedInParts(fed.substr(checked));
        checked = fed.size();
    };
    LineEndScanner lineEnds;  // CR and LF are the same bytes in either encoding
    auto consume = [&](RecordTableBuilder& splitter, std::string_view chunk) {
        std::string_view content = chunk;
        while (offset < kUtf8Bom.size() && !content.empty() && markSeen == offset &&
               content.front() == kUtf8Bom[offset]) {
            ++markSeen;  // a mark is no content for the blank test
            ++offset;
            content.remove_prefix(1);
        }
        offset += content.size();
        if (blank) {
            blank = trimChars(content, " ").empty();
        }
        lineEnds.feed(content);
        if (windows1252) {
            splitter.feedWindows1252(chunk);
            return;
        }
        splitter.feed(chunk);
        if (checked == 0 || splitter.fed().size() - checked >= kUtf8CheckBatch) {
            checkUtf8(splitter);
        }
        if (utf8.malformed()) {
            windows1252 = true;
            splitter.convertSoFar(windows1252ToUtf8InPlace);
        }
    };
    // A file that ends inside a sequence is no UTF-8 either.
    auto finish = [&](RecordTableBuilder& splitter) {
        if (!windows1252) {
            checkUtf8(splitter);
        }
        if (!windows1252 && !utf8.valid()) {
            windows1252 = true;
            splitter.convertSoFar(windows1252ToUtf8InPlace);
        }
        splitter.finish();
    };
    ReadResult read;
    try {
        RecordTableBuilder splitter(state.table);
        // Room for the whole file's text at once (a Windows-1252 file grows a little as it
        // becomes UTF-8); room not used takes no memory.
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
        if (!sizeError) {
            splitter.reserve(static_cast<std::size_t>(size + size / 8 + 64));
        }
        read =
            readWholeFileInChunks(file, [&](std::string_view chunk) { consume(splitter, chunk); });
        if (reload && read.error != 0) {
            // The table is replaced only when the build finishes: it stays as it was.
            ctx.errors.report(read.error, kLoadProcedure);
            ctx.status.setText("Records: " +
                               groupedCount(static_cast<std::int64_t>(state.table.count())));
            return;
        }
        finish(splitter);
    } catch (const std::bad_alloc&) {
        // Too large to hold: what was built goes (the report itself needs memory), and the
        // file counts as unread, so nothing replaces it in this run.
        state.table.clear();
        state.contactFileRecords = ContactFileBase();  // nor is the text it kept held on to
        read = ReadResult{};
        read.error = err::kOutOfMemory;
    }
    if (markSeen > 0 && (markSeen < kUtf8Bom.size() || windows1252)) {
        blank = false;  // not a mark after all: its bytes are characters of the file
    }
    state.tableLoaded = true;

    // Each load decides afresh whether this run has seen the file's content, its encoding and
    // its line ends. A file without a line break shows no line ends: after the first load it
    // keeps those this run found before (the file is then one that this run wrote itself).
    state.contactFileUnread = false;
    state.contactFileEncoding = TextEncoding::Utf8;
    if (!reload || lineEnds.sawLineBreak()) {
        state.contactFileLineEnds = lineEnds.lineEnds();
    }
    if (read.error == 0) {
        state.contactFile = read.fingerprint;
        if (windows1252) {
            state.contactFileEncoding = TextEncoding::Windows1252;  // converted while split
        } else if (markSeen == kUtf8Bom.size()) {
            // The mark is kept for the file, not for the first record: the record starts after
            // it, without the CR, LF and spaces that may follow it.
            state.contactFileEncoding = TextEncoding::Utf8WithBom;
            std::string first(state.table.record(0).substr(kUtf8Bom.size()));
            trimInPlace(first, "\r\n ");
            state.table.replace(0, std::move(first));
        }
    } else {
        // A file that is there but cannot be read must not be replaced by the seed text (or by
        // anything built from it) later in this run.
        state.contactFileUnread = read.existed;
        ctx.errors.report(read.error, kLoadProcedure);
        blank = true;  // go on as if nothing had been read
    }

    if (blank) {
        state.contactFileLineEnds = LineEnds::CrLf;  // the seed text's line ends
        if (!state.contactFileUnread) {
            // Written only over the blank file just read (a file that another program filled
            // meanwhile is left alone, and the next command's check sees it).
            const ReplaceCheck stillBlank{state.contactFile, {}};
            WholeFileWriter writer(file, ctx.syncWrites, WriteRules{.check = &stillBlank});
            if (state.contactFileEncoding == TextEncoding::Utf8WithBom) {
                writer.append(kUtf8Bom);  // the mark of a blank file is kept
            }
            writer.append(kSeedText);
            const int e = writer.finish();
            if (e == 0) {
                state.contactFile = writer.written();
            } else if (e != kWriteDeclined) {
                ctx.errors.report(e, kLoadProcedure);
            }
        }
        RecordTableBuilder seed(state.table);
        seed.feed(kSeedText);
        seed.finish();
    }

    finishLoad(state, ctx);
}

namespace {

// True when Windows-1252 bytes of `text` (which the code page holds) would read as UTF-8: only
// then does a load of them decide on UTF-8. Converted a piece at a time, and a piece of real
// Windows-1252 text with letters beyond ASCII settles it within its first few of them.
bool windows1252FormReadsAsUtf8(std::string_view text) {
    Utf8Validator utf8;
    std::string piece;
    while (!text.empty() && !utf8.malformed()) {
        const std::size_t cut = utf8CutPoint(text, kReloadPieceBytes);
        piece.clear();
        if (!appendUtf8AsWindows1252(piece, text.substr(0, cut))) {
            return true;  // not what was written: the caller reads the file instead
        }
        utf8.feed(piece);
        text.remove_prefix(cut);
    }
    return utf8.valid();
}

// The encoding a load decides on for `text` as written to crm.txt in `written`, when that load
// would read `text` back as it is; nothing when it would read other characters (or none).
std::optional<TextEncoding> encodingOfWrittenText(std::string_view text, TextEncoding written) {
    if (text.empty() || text.starts_with(kUtf8Bom)) {
        return std::nullopt;  // a blank file is seeded; a leading mark is taken for the file's
    }
    if (written != TextEncoding::Windows1252) {
        // The bytes are the text (after the mark): a load reads them as UTF-8 when they are.
        return isValidUtf8(text) ? std::optional(written) : std::nullopt;
    }
    if (utf8::isAscii(text)) {
        return TextEncoding::Utf8;  // ASCII is UTF-8 too
    }
    // Windows-1252 bytes that happen to be UTF-8 would be read as other characters.
    return windows1252FormReadsAsUtf8(text) ? std::nullopt
                                            : std::optional(TextEncoding::Windows1252);
}

// loadWrittenText for a text held in a std::string or a ByteBuffer, which the table adopts.
template <typename Text>
bool loadWrittenTextHeldIn(ProgramState& state, CoreContext& ctx, Text written, std::size_t from,
                           std::size_t length) {
    const std::string_view text =
        std::string_view(written.data(), written.size()).substr(from, length);
    if (!state.tableLoaded || state.contactFileUnread || !state.contactFile.exists) {
        return false;
    }
    const std::optional<TextEncoding> encoding =
        encodingOfWrittenText(text, state.contactFileEncoding);
    if (!encoding) {
        return false;
    }
    // Scanned before the text moves into the table (a short string's bytes move with it).
    LineEndScanner lineEnds;
    lineEnds.feed(text);
    try {
        // The split is one of ASCII bytes, which both encodings share.
        RecordTableBuilder splitter(state.table);
        splitter.adopt(std::move(written), from, length);
        splitter.finish();
    } catch (const std::bad_alloc&) {
        state.table.clear();
        state.contactFileRecords = ContactFileBase();  // the load after this notes it again
        return false;  // the caller's load from the file then reports it as a load does
    }
    state.contactFileEncoding = *encoding;
    // CR and LF are the same bytes in the text and in the file; a text without a line break
    // keeps the line ends this run found before, as a reload does.
    if (lineEnds.sawLineBreak()) {
        state.contactFileLineEnds = lineEnds.lineEnds();
    }
    finishLoad(state, ctx);
    return true;
}

}  // namespace

bool loadWrittenText(ProgramState& state, CoreContext& ctx, std::string written, std::size_t from,
                     std::size_t length) {
    return loadWrittenTextHeldIn(state, ctx, std::move(written), from, length);
}

bool loadWrittenText(ProgramState& state, CoreContext& ctx, ByteBuffer written, std::size_t from,
                     std::size_t length) {
    return loadWrittenTextHeldIn(state, ctx, std::move(written), from, length);
}

namespace {

// The encoding a load decides on for the joined text of `table` as written to crm.txt in
// `written`, when that load would read the records back as they are; nothing when it would
// read other characters. The text built from the file is well-formed UTF-8 already (read as
// such, or converted from Windows-1252), so only the records changed since are checked.
std::optional<TextEncoding> encodingOfWrittenTable(const RecordTable& table, TextEncoding written) {
    if (written != TextEncoding::Windows1252) {
        for (std::size_t i = 0; i < table.count(); ++i) {
            if (table.isChanged(i) && !isValidUtf8(table.record(i))) {
                return std::nullopt;
            }
        }
        return written;
    }
    // ASCII alone is UTF-8 too; the first record beyond ASCII settles that.
    std::size_t first = 0;
    for (; first < table.count(); ++first) {
        if (!utf8::isAscii(table.record(first))) {
            break;
        }
    }
    if (first == table.count()) {
        return TextEncoding::Utf8;
    }
    // Windows-1252 bytes that happen to be UTF-8 would be read as other characters. The
    // records before `first` and the delimiters are ASCII, which reads alike either way.
    Utf8Validator utf8;
    std::string piece;
    for (std::size_t i = first; i < table.count() && !utf8.malformed(); ++i) {
        piece.clear();
        if (!appendUtf8AsWindows1252(piece, table.record(i))) {
            return std::nullopt;  // not what was written: the caller reads the file instead
        }
        utf8.feed(piece);
        utf8.feed("\n");  // a delimiter's ASCII between two records
    }
    return utf8.malformed() ? std::optional(TextEncoding::Windows1252) : std::nullopt;
}

}  // namespace

bool loadWrittenTable(ProgramState& state, CoreContext& ctx) {
    RecordTable& table = state.table;
    if (!state.tableLoaded || state.contactFileUnread || !state.contactFile.exists ||
        table.empty()) {
        return false;
    }
    // A blank file is seeded, and a leading mark is taken for the file's: a load of either
    // gives something else than the records.
    const std::string_view first = table.record(0);
    if ((table.count() == 1 && trimChars(first, " ").empty()) || first.starts_with(kUtf8Bom)) {
        return false;
    }
    const std::optional<TextEncoding> encoding =
        encodingOfWrittenTable(table, state.contactFileEncoding);
    if (!encoding) {
        return false;
    }
    try {
        table.settleAsBuilt();
    } catch (const std::bad_alloc&) {
        return false;  // the caller's load from the file then reports it as a load does
    }
    state.contactFileEncoding = *encoding;
    // CR and LF are the same bytes in the text and in the file; a text without a line break
    // keeps the line ends this run found before, as a reload does. The first CR LF settles it
    // (the file keeps CR LF), so the scan of the joined records ends there.
    LineEndScanner lineEnds;
    const std::string_view delimiter = recordDelimiter(state.contactFileLineEnds);
    for (std::size_t i = 0; i < table.count(); ++i) {
        if (lineEnds.sawLineBreak() && lineEnds.lineEnds() == LineEnds::CrLf) {
            break;
        }
        if (i > 0) {
            lineEnds.feed(delimiter);
        }
        lineEnds.feed(table.record(i));
    }
    if (lineEnds.sawLineBreak()) {
        state.contactFileLineEnds = lineEnds.lineEnds();
    }
    finishLoad(state, ctx, BaseKeys::Noted);
    return true;
}

namespace {

// The end of every load: the "Data Issue:" boxes, the merge's base and the record count.
void finishLoad(ProgramState& state, CoreContext& ctx, BaseKeys keys) {
    // One box per empty record for the first few; a file of a million empty records then
    // gives one box more for the rest instead of a million.
    size_t empties = 0;
    for (size_t i = 0; i < state.table.count(); ++i) {
        // A record's title is empty only when the record is: the split leaves no CR, LF or space
        // at either end of a record.
        if (!state.table.record(i).empty()) {
            continue;
        }
        if (++empties > kDataIssueBoxes) {
            continue;
        }
        // The box shows the record before the empty one; the first record has none before it,
        // so its box ends with the line break.
        std::string message = "Data Issue:\r\n";
        if (i > 0) {
            message += state.table.record(i - 1);
        }
        ctx.messageBox.show(message, "", BoxButtons::Ok, BoxIcon::None);
    }
    if (empties > kDataIssueBoxes) {
        ctx.messageBox.show(
            "Data Issue: " + numberText(static_cast<std::int64_t>(empties - kDataIssueBoxes)) +
                " more empty records",
            "", BoxButtons::Ok, BoxIcon::None);
    }

    // What the file holds now, as the base of a later merge with another program's version.
    // A table just written has its keys already (a record trimmed by the split hashes alike).
    if (keys == BaseKeys::Make || state.contactFileRecords.size() != state.table.count()) {
        noteContactFileRecords(state);
    }

    ctx.status.setText("Records: " + groupedCount(static_cast<std::int64_t>(state.table.count())));
}

}  // namespace

// True (after the message) when this run could not read crm.txt and so may not replace it.
bool refuseUnreadFile(const ProgramState& state, CoreContext& ctx) {
    if (!state.contactFileUnread) {
        return false;
    }
    ctx.messageBox.show(kUnreadFileMessage, "", BoxButtons::Ok, BoxIcon::None);
    return true;
}

// Settles crm.txt's encoding for `text`: a Windows-1252 file that cannot hold it becomes UTF-8
// once the user agrees (asked once per run).
bool settleContactEncoding(ProgramState& state, CoreContext& ctx, std::string_view text) {
    if (state.contactFileEncoding != TextEncoding::Windows1252 || fitsWindows1252(text)) {
        return true;
    }
    if (!state.utf8QuestionAsked) {
        state.utf8QuestionAsked = true;
        const BoxAnswer answer =
            ctx.messageBox.show(kStoreAsUtf8Question, "", BoxButtons::YesNo, BoxIcon::Question);
        state.utf8Declined = answer != BoxAnswer::Yes;
    }
    if (state.utf8Declined) {
        return false;
    }
    state.contactFileEncoding = TextEncoding::Utf8;  // the records now match by Unicode folding
    return true;
}

namespace {

// Replaces crm.txt with what `fill` hands the writer (false: nothing fit to write), checking
// under the file's lock that it still holds what this run last read or wrote. When it does not,
// the user chooses: Merge calls `merge` with the outside version's bytes (false: nothing is
// written), Overwrite keeps that version in backup/ first, Cancel writes nothing.
template <typename Merge, typename Fill>
ContactWrite replaceContactFile(ProgramState& state, CoreContext& ctx, std::string_view procedure,
                                Merge merge, Fill fill) {
    if (refuseUnreadFile(state, ctx)) {
        return ContactWrite::Refused;
    }
    const ReplaceCheck check{
        state.contactFile, [&](const std::optional<std::string>& present) {
            const BoxAnswer answer = ctx.messageBox.show(
                kChangedFileQuestion, "", BoxButtons::MergeOverwriteCancel, BoxIcon::Question);
            if (answer == BoxAnswer::Merge) {
                // A removed file has no changes to take: the command's records are written.
                return !present || merge(*present);
            }
            if (answer != BoxAnswer::Overwrite) {
                return false;
            }
            // The outside version is kept before it is replaced; when it cannot be kept (the
            // failure is reported), it is not replaced either.
            return !present || !keepCopy(ctx, kChangedFileCopyPrefix, *present, procedure).empty();
        }};
    WholeFileWriter writer(ctx.dataFile(kContactFileName.data()), ctx.syncWrites,
                           WriteRules{.check = &check});
    if (!fill(writer)) {
        // Windows-1252 cannot hold the text: the encoding was not settled first. The writer,
        // dropped unfinished, changes nothing.
        ctx.errors.report(err::kInternalError, procedure);
        return ContactWrite::Failed;
    }
    const int e = writer.finish();
    if (e == 0) {
        state.contactFile = writer.written();
        return ContactWrite::Written;
    }
    if (e == kWriteDeclined) {
        return ContactWrite::Declined;
    }
    ctx.errors.report(e, procedure);
    return ContactWrite::Failed;
}

}  // namespace

ContactWrite writeContactFile(ProgramState& state, CoreContext& ctx, std::string_view text,
                              std::string_view procedure, std::optional<std::string>* merged) {
    std::optional<std::string> mergedText;
    auto merge = [&](const std::string& present) {
        // The records the text would give, merged with the outside version's: the table then
        // holds the result, and its joined text is written in place of `text`.
        RecordTable ours;
        RecordTableBuilder builder(ours);
        builder.feed(text);
        builder.finish();
        if (!mergeOutsideVersion(state, ctx, recordViews(ours), present)) {
            return false;
        }
        mergedText = joinedText(state.table, state.contactFileLineEnds);
        return true;
    };
    const ContactWrite write =
        replaceContactFile(state, ctx, procedure, merge, [&](WholeFileWriter& writer) {
            return appendFileText(writer, mergedText ? std::string_view(*mergedText) : text,
                                  state.contactFileEncoding);
        });
    if (merged != nullptr) {
        *merged = std::move(mergedText);
    }
    return write;
}

ContactWrite saveRecordTable(ProgramState& state, CoreContext& ctx, std::string_view procedure,
                             std::optional<RecordTable>* tableBeforeMerge) {
    auto merge = [&](const std::string& present) {
        const std::vector<std::string_view> ours = recordViews(state.table);
        return mergeOutsideVersion(state, ctx, ours, present, tableBeforeMerge);
    };
    const ContactWrite write =
        replaceContactFile(state, ctx, procedure, merge, [&state](WholeFileWriter& writer) {
            return appendJoinedRecords(writer, state.table, state.contactFileEncoding,
                                       state.contactFileLineEnds);
        });
    if (write == ContactWrite::Written) {
        noteContactFileRecords(state);  // the table is what crm.txt holds now
    }
    return write;
}

namespace {
bool inTable(const ProgramState& state, std::int32_t n) {
    return n >= 1 && static_cast<std::size_t>(n) <= state.table.count();
}
}  // namespace

std::string recordAt(const ProgramState& state, CoreContext& ctx, std::int32_t n,
                     std::string_view procedure) {
    if (!inTable(state, n)) {
        ctx.errors.report(err::kSubscriptOutOfRange, procedure);
        return {};
    }
    return std::string(state.table.record(static_cast<std::size_t>(n) - 1));
}

bool storeRecord(ProgramState& state, CoreContext& ctx, std::int32_t n, std::string text,
                 std::string_view procedure) {
    if (!inTable(state, n)) {
        ctx.errors.report(err::kSubscriptOutOfRange, procedure);
        return false;
    }
    state.table.replace(static_cast<std::size_t>(n) - 1, std::move(text));
    return true;
}

void clampCurrentRecord(ProgramState& state) {
    const auto count = static_cast<std::int64_t>(state.table.count());
    if (state.cfn < 1 || count == 0) {
        state.cfn = 1;
    } else if (state.cfn > count) {
        state.cfn = static_cast<std::int32_t>(count);
    }
}

}  // namespace tw
