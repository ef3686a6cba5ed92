#pragma once
// The format of crm.txt: records separated by CR LF "++++" CR LF (LF "++++" LF in a file of LF
// line breaks), the joined text, titles and the seed text a blank file receives.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/text_encoding.h"

namespace tw {

inline constexpr std::string_view kContactFileName = "crm.txt";
inline constexpr std::string_view kRecordDelimiter = "\r\n++++\r\n";
inline constexpr std::string_view kLfRecordDelimiter = "\n++++\n";
inline constexpr std::string_view kDelimiterMark = "++++";
inline constexpr std::string_view kSeedText =
    "Ada Quell\r\nDallas, Texas\r\n++++\r\nTobin Marsh\r\nPapua New Guinea";

// Splits text at every "++++" (left to right, no overlap) and removes CR, LF and space from
// both ends of each piece. Always gives at least one record.
std::vector<std::string> splitRecords(std::string_view text);

// Splits text that arrives in pieces exactly as splitRecords splits it whole, into `records`.
// The records already there only lend their storage (a reload of a large file then allocates
// next to nothing); finish() drops those left over.
class RecordSplitter {
public:
    explicit RecordSplitter(std::vector<std::string>& records);
    void feed(std::string_view bytes);
    // Applies `convert` to every record split so far, the one being built included (the bytes
    // fed so far turned out to be in another encoding).
    void convertSoFar(void (*convert)(std::string&));
    void finish();

private:
    void appendContent(std::string_view bytes);
    void endRecord();

    std::vector<std::string>& records_;
    std::size_t index_ = 0;    // the record being built
    std::size_t plusRun_ = 0;  // plus signs seen last, not yet known to be text or delimiter
    bool started_ = false;     // the record has text beyond its leading CR, LF and spaces
};

// The delimiter between two records in a file of `ends`.
constexpr std::string_view recordDelimiter(LineEnds ends) {
    return ends == LineEnds::Lf ? kLfRecordDelimiter : kRecordDelimiter;
}

// The records in order with the delimiter of `ends` between each two (none at either end).
std::string joinRecords(const std::vector<std::string>& records, LineEnds ends = LineEnds::CrLf);

// Hands the joined text of `records` (the delimiter of `ends` between each two) to `writer`
// piece by piece, in `encoding`. False (the writer then must not be finished) when
// Windows-1252 cannot hold a record.
bool appendJoinedRecords(WholeFileWriter& writer, const std::vector<std::string>& records,
                         TextEncoding encoding, LineEnds ends);

// Hands `text` (in-memory UTF-8) to `writer` piece by piece, in `encoding`. False (the writer
// then must not be finished) when Windows-1252 cannot hold it.
bool appendFileText(WholeFileWriter& writer, std::string_view text, TextEncoding encoding);

// Writes the joined text of `records` as the whole file in `encoding`, the delimiter of `ends`
// between each two (writeWholeFile's rules, and `rules`), without building it in memory first.
// Returns 0 or an error number; a record that Windows-1252 cannot hold writes nothing and gives
// error 51 (callers settle the encoding first).
int writeJoinedRecords(const std::filesystem::path& file, const std::vector<std::string>& records,
                       TextEncoding encoding, LineEnds ends, bool sync, WriteRules rules = {});

// The part of a record before its first line break (CR LF, or an LF alone), or all of it.
std::string_view recordTitle(std::string_view record);

// Removes the characters of `set` from both ends of `text`.
std::string_view trimChars(std::string_view text, std::string_view set);

// Removes the characters of `set` from both ends of `text`, in place.
void trimInPlace(std::string& text, std::string_view set);

}  // namespace tw
