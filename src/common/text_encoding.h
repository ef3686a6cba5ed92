#pragma once
// Text encodings of the data files. In memory every text (records, search terms, the history,
// settings values) is UTF-8; a file is read as UTF-8 when its bytes are valid UTF-8 (a leading
// byte-order mark is taken off and remembered) and as Windows-1252 otherwise, byte for byte.
// Writing gives the bytes back in the encoding the file was read in. All conversions take a
// whole buffer in one pass and never put "?" or anything else in place of a character.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/growable_bytes.h"

namespace tw {

enum class TextEncoding {
    Utf8,         // UTF-8 without a byte-order mark (also every ASCII-only and every new file)
    Utf8WithBom,  // UTF-8 that begins with the byte-order mark EF BB BF
    Windows1252,  // one byte per character, every byte 0x00-0xFF kept
};

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The line breaks of a data file. The files of the Windows program have CR LF, and so does every
// file that holds no line break, or both kinds; a file whose breaks are all a lone LF (as Linux
// editors write them) is written back with LF.
enum class LineEnds {
    CrLf,
    Lf,
};

// The bytes of one line break of `ends`.
constexpr std::string_view lineBreak(LineEnds ends) {
    return ends == LineEnds::Lf ? std::string_view("\n") : std::string_view("\r\n");
}

// Finds the line ends of a file that arrives in pieces (a CR LF may be split between two).
class LineEndScanner {
public:
    void feed(std::string_view bytes);
    // Lf when an LF without a CR before it was seen and no CR LF; CrLf otherwise.
    LineEnds lineEnds() const { return loneLf_ && !crLf_ ? LineEnds::Lf : LineEnds::CrLf; }
    // True once a line break of either kind was seen.
    bool sawLineBreak() const { return loneLf_ || crLf_; }

private:
    bool loneLf_ = false;
    bool crLf_ = false;
    bool endsWithCr_ = false;  // the last piece's last byte was a CR
};

// The line ends of a whole file's bytes, as LineEndScanner finds them.
LineEnds detectLineEnds(std::string_view bytes);

// True when `bytes` are well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF, no sequence cut off at the end). A large text is checked in parts at once.
bool isValidUtf8(std::string_view bytes);
// The same check in parts cut near `cuts` (ascending offsets), one on each thread: a part
// begins at the first byte at or after a cut that is no continuation byte.
bool isValidUtf8InParts(std::string_view bytes, std::span<const std::size_t> cuts);

// Checks UTF-8 that arrives in pieces exactly as isValidUtf8 checks it whole (a sequence may
// be split between two pieces).
class Utf8Validator {
public:
    void feed(std::string_view bytes);
    // The same for a large piece, checked in parts at once.
    void feedInParts(std::string_view bytes);
    // True when everything fed so far is well-formed and ends on a character boundary.
    bool valid() const { return valid_ && pendingSize_ == 0; }
    // True once a byte was fed that no well-formed UTF-8 can hold there (a sequence merely
    // cut off by the end of the pieces so far is not yet malformed).
    bool malformed() const { return !valid_; }

private:
    bool valid_ = true;
    char pending_[4] = {};
    std::size_t pendingSize_ = 0;
};

// The encoding a file's bytes are read in: UTF-8 (with or without the mark) when they are
// valid UTF-8, Windows-1252 otherwise.
TextEncoding detectEncoding(std::string_view bytes);

struct DecodedText {
    std::string text;  // UTF-8, without a byte-order mark
    TextEncoding encoding = TextEncoding::Utf8;
};

// A file's bytes as in-memory text, and the encoding they were found in.
DecodedText decodeFileText(std::string_view bytes);

// In-memory text as the bytes of a file in `encoding` (the mark first for Utf8WithBom). Empty
// when Windows-1252 cannot hold one of its characters.
std::optional<std::string> encodeFileText(std::string_view text, TextEncoding encoding);

// Windows-1252 bytes as UTF-8 (every byte one character; the five unassigned bytes 0x81, 0x8D,
// 0x8F, 0x90 and 0x9D as U+0081, U+008D, U+008F, U+0090 and U+009D).
std::string windows1252ToUtf8(std::string_view bytes);
// The same conversion, replacing `text` by its UTF-8 form.
void windows1252ToUtf8InPlace(std::string& text);
// The same conversion into `out` (its storage reused): one pass, no per-character calls.
void windows1252ToUtf8Into(std::string& out, std::string_view bytes);
// The same, added at the end of `out`.
void appendWindows1252AsUtf8(std::string& out, std::string_view bytes);
// The same into bytes that are not zeroed first, a large text converted in pieces on a few
// threads at once: the threads that convert touch the fresh pages themselves.
void appendWindows1252AsUtf8InParallel(GrowableBytes& out, std::string_view bytes);

// UTF-8 as Windows-1252 bytes; empty when a character has no Windows-1252 byte.
std::optional<std::string> utf8ToWindows1252(std::string_view text);
// Appends the Windows-1252 form of `text` to `out`; false (out then holds a partial result)
// when a character has no Windows-1252 byte.
bool appendUtf8AsWindows1252(std::string& out, std::string_view text);
// Where writeUtf8AsWindows1252 stopped, and whether it converted the whole text.
struct Windows1252Written {
    char* end;
    bool fits;
};
// Writes the Windows-1252 form of `text` at `out`, which has room for text.size() bytes (the
// form is never longer); stops at the first character it has no byte for (`fits` false).
Windows1252Written writeUtf8AsWindows1252(std::string_view text, char* out);

// True when Windows-1252 can hold every character of the UTF-8 text (false for bytes that are
// not UTF-8). A large text is checked in parts at once.
bool fitsWindows1252(std::string_view text);
// The same check in parts cut near `cuts`, as isValidUtf8InParts cuts them.
bool fitsWindows1252InParts(std::string_view text, std::span<const std::size_t> cuts);

// UTF-8 to UTF-16. A byte that does not begin a well-formed sequence becomes U+FFFD (in-memory
// text is always well-formed; this only keeps foreign input safe).
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate (which is no character) becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// UTF-16 to UTF-8 as utf16ToUtf8 converts it, every line break character (LF, U+2028, U+2029)
// as the line break of `ends`, into `out` (its old content replaced, its capacity reused): the
// editor's text to bytes in one pass, eight plain characters at a time.
void utf16ToUtf8WithLineEnds(std::u16string_view text, std::string& out, LineEnds ends);

// The longest prefix of `text`, at most `maxBytes` long, that ends on a character boundary.
std::size_t utf8CutPoint(std::string_view text, std::size_t maxBytes);

// The longest prefix of `text`, at most `maxUnits` long, that does not split a surrogate pair.
std::size_t utf16CutPoint(std::u16string_view text, std::size_t maxUnits);

// The length in bytes of the longest prefix of the UTF-8 text whose characters take at most
// `maxUnits` UTF-16 code units, ending on a character boundary.
std::size_t utf8PrefixForUtf16Units(std::string_view text, std::size_t maxUnits);

}  // namespace tw
