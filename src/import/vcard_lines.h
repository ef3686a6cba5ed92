#pragma once
// The content lines of a vCard file (versions 2.1, 3.0 and 4.0): the file's bytes as text
// (a UTF-8 or UTF-16 byte-order mark taken off), physical lines ended by CR LF, LF or CR,
// folded lines joined again, quoted-printable values joined across their soft line breaks, and
// each line split into group, name, parameters and raw value.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw::vcard {

// How a value's bytes are transfer-encoded.
enum class ValueEncoding { Plain, QuotedPrintable, Base64 };

// The vCard version a card declares; the folding and escaping rules differ a little.
enum class Version { V21, V30, V40 };

// One content line, parameters read. Views point into the reader's buffers and stay valid
// until the next line is read.
struct ContentLine {
    std::string_view group;  // "item1" of "item1.TEL"; empty without a group
    std::string_view name;   // "TEL", as written (compare without letter case)
    std::string_view value;  // the raw value, still encoded and escaped
    ValueEncoding encoding = ValueEncoding::Plain;
    std::string_view charset;             // the CHARSET parameter, as written; empty without one
    std::string_view valueType;           // the VALUE parameter ("uri", "text"), as written
    std::string_view omitYear;            // Apple's X-APPLE-OMIT-YEAR parameter
    std::vector<std::string_view> types;  // every TYPE value and every bare 2.1 parameter
};

// True when `a` and `b` are the same ASCII text, letter case aside.
bool equalsNoCase(std::string_view a, std::string_view b);

// The file's bytes as one 8-bit text the lines are read from: a UTF-8 byte-order mark is taken
// off, and a file in UTF-16 (with its mark, or recognised by the zero bytes of "BEGIN") is
// converted to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string_view fileText(std::string_view bytes, std::string& converted);

// Reads the content lines of a file's text one after another.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The version whose folding rule joins the following lines (2.1 keeps the white space
    // that begins a continuation line, as RFC 822 unfolds; 3.0 and 4.0 drop one character).
    void setVersion(Version v) { version_ = v; }

    // Reads the next line with a name and a colon into `line`; false at the end of the text.
    // Lines without a colon (base64 data of a 2.1 photo, blank lines) are passed over.
    bool next(ContentLine& line);

private:
    // The next physical line without its line break; false at the end.
    bool physical(std::string_view& out);
    bool peekContinuation() const;

    std::string_view text_;
    std::size_t at_ = 0;
    Version version_ = Version::V30;
    std::string joined_;  // a logical line built from several physical lines
};

}  // namespace tw::vcard
