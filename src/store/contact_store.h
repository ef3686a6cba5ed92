#pragma once
// The record table's load from crm.txt, its whole-file save, and record access by number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_buffer.h"
#include "common/core_context.h"
#include "store/program_state.h"

namespace tw {

// The message shown when a command would replace a crm.txt that could not be read.
inline constexpr std::string_view kUnreadFileMessage =
    "crm.txt could not be read, so it is not overwritten.";

// The question asked before a command replaces a crm.txt that another program has changed
// (buttons Merge, Overwrite and Cancel), the start of the name the outside version is kept
// under, and the status text after Cancel.
inline constexpr std::string_view kChangedFileQuestion =
    "crm.txt was changed by another program since Tarnwick read it.\r\n\r\n"
    "Merge: keep the changes of both, record by record (a contact changed in both is kept in "
    "both versions).\r\n"
    "Overwrite: replace it with Tarnwick's records (the other version is kept in backup/).\r\n"
    "Cancel: write nothing.";
inline constexpr std::string_view kChangedFileCopyPrefix = "crm_changed_";
inline constexpr std::string_view kChangedFileNotSaved =
    "crm.txt not saved: it was changed by another program";

// Asked, once per run, before a Windows-1252 crm.txt would have to hold a character that
// Windows-1252 cannot hold.
inline constexpr std::string_view kStoreAsUtf8Question =
    "crm.txt is stored in the Windows-1252 code page, which cannot hold some of the characters "
    "typed. Store crm.txt as UTF-8 from now on?";

// The status line after a save that the answer No (now or earlier in the run) kept from crm.txt.
inline constexpr std::string_view kKeptWindows1252Status =
    "Not saved: crm.txt stays in Windows-1252; the text is kept in the editor";

// Reads crm.txt (seeding a blank file), rebuilds the record table, reports empty records with
// "Data Issue:" boxes and shows "Records: " with the count on the status line. A load after
// the first that cannot read the file reports it and keeps the table in memory.
void LOADCRMF(ProgramState& state, CoreContext& ctx);

// After the `length` bytes of `text` from `from` on were written to crm.txt whole
// (writeContactFile, Written), rebuilds the record table from them as LOADCRMF would from the
// file, without reading it back (`text` becomes the table's text, split once): the same records,
// "Data Issue:" boxes and status text, and the encoding and line ends a load of the written
// bytes decides on. False where such a load would read something else than `text` (a blank
// text, a leading byte-order mark, bytes that read as other characters; the table is then left
// as it was) or when memory runs out: LOADCRMF then reads the file.
bool loadWrittenText(ProgramState& state, CoreContext& ctx, std::string text, std::size_t from,
                     std::size_t length);
bool loadWrittenText(ProgramState& state, CoreContext& ctx, ByteBuffer text, std::size_t from,
                     std::size_t length);

// After the record table was written to crm.txt whole (saveRecordTable, Written), makes the
// state what LOADCRMF would make of the file, without reading it back: the records as a split
// of the written text gives them, the "Data Issue:" boxes and status text, and the encoding and
// line ends a load of the written bytes decides on. False where such a load would give
// something else (a blank table, a leading byte-order mark, records that read as other
// characters; the table is then as written) or when memory runs out: LOADCRMF then reads the
// file.
bool loadWrittenTable(ProgramState& state, CoreContext& ctx);

// How a command's replacement of crm.txt ended.
enum class ContactWrite {
    Written,
    Failed,    // reported by the runtime-error report; the old file stays whole
    Declined,  // another program had changed the file and the user kept it
    Refused,   // this run could not read the file (kUnreadFileMessage shown)
};

// True, after showing kUnreadFileMessage, when this run could not read crm.txt and so may not
// replace it.
bool refuseUnreadFile(const ProgramState& state, CoreContext& ctx);

// Makes crm.txt's encoding able to hold `text` before it is stored: true when it already can,
// or when a Windows-1252 file may become UTF-8 (kStoreAsUtf8Question answered Yes, now or
// earlier in the run; the records are then folded afresh). False when the answer was No: the
// text must then reach neither the record table nor the file.
bool settleContactEncoding(ProgramState& state, CoreContext& ctx, std::string_view text);

// Whole-file write of `text` to crm.txt, in its encoding (settled before), on behalf of
// `procedure`. Refuses (message box) when this run could not read crm.txt; a failed write is
// reported (error report). When crm.txt no
// longer holds what this run last read or wrote, kChangedFileQuestion is asked first, with the
// file still locked: Merge merges the outside version's changes into the records of `text`
// (the merged text, given in `merged`, is written instead, and the table holds its records),
// Overwrite keeps the outside version in backup/ and goes on, Cancel writes nothing.
ContactWrite writeContactFile(ProgramState& state, CoreContext& ctx, std::string_view text,
                              std::string_view procedure,
                              std::optional<std::string>* merged = nullptr);

// Saves the record table: the joined text written to crm.txt, as writeContactFile writes (Merge
// merges the outside version's changes into the table, which is then written). When a Merge
// replaced the table, `tableBeforeMerge` (if given) gets the table as it was, so a caller whose
// write then did not go through can put it back.
ContactWrite saveRecordTable(ProgramState& state, CoreContext& ctx, std::string_view procedure,
                             std::optional<RecordTable>* tableBeforeMerge = nullptr);

// Record n (1-based); outside 1..count it reports error 9 for `procedure` and gives "".
std::string recordAt(const ProgramState& state, CoreContext& ctx, std::int32_t n,
                     std::string_view procedure);

// Stores `text` as record n; outside 1..count it reports error 9 and changes nothing.
bool storeRecord(ProgramState& state, CoreContext& ctx, std::int32_t n, std::string text,
                 std::string_view procedure);

// Brings CFN into 1..count (used after every load so the editor can show a real record).
void clampCurrentRecord(ProgramState& state);

}  // namespace tw
