#pragma once
// The text of a vCard value: its transfer encoding undone (quoted-printable), its bytes read in
// its character set (UTF-8, ISO-8859-1 and Windows-1252 directly, any other that ICU knows through
// ICU), its components split at unescaped separators and its escapes undone, and what a record
// cannot hold taken out.

#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace tw::vcard {

// Quoted-printable bytes decoded: "=XX" (two hex digits, either case) becomes that byte; an "="
// that begins no such pair stays as it is. Soft line breaks were joined by the line reader.
std::string decodeQuotedPrintable(std::string_view text);

// Splits `text` at every `separator` that no backslash escapes; the pieces keep their escapes.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator);

// Undoes the escapes of a text value: \n and \N a line break, \, \; \: and \\ the character
// itself. A backslash before anything else stays, with what follows it.
std::string unescape(std::string_view text);

// Makes decoded text fit a record: every line break (CR LF, CR, LF, U+0085, U+2028, U+2029)
// becomes LF, other control characters and U+FEFF go (a tab stays).
std::string cleanText(std::string_view text);

// The text as one line: its pieces between line breaks and tabs, each without the spaces at its
// ends, the empty ones left out, with `joiner` between each two.
std::string oneLine(std::string_view text, std::string_view joiner);

// Reads value bytes in a character set to UTF-8, keeping the last converter ICU opened.
class CharsetDecoder {
public:
    CharsetDecoder() = default;
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    // `bytes` as UTF-8. Without a character set, or with UTF-8 or US-ASCII, bytes that are
    // valid UTF-8 are taken as they are and others as Windows-1252 (no character is ever
    // lost); ISO-8859-1 is read as Windows-1252, whose superset it is in practice (as web
    // browsers read it); any other set goes through ICU, or the first rule when ICU does not
    // know it.
    std::string decode(std::string_view bytes, std::string_view charset);

private:
    std::string decodeWithIcu(std::string_view bytes, std::string_view charset, bool& known);

    std::string openName_;
    UConverter* converter_ = nullptr;
};

}  // namespace tw::vcard
