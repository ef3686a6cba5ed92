/*
 * Turns a raw property value into clean UTF-8 in separate steps: undoing quoted-printable,
 * decoding the character set, splitting at separators, unescaping, removing control characters and
 * flattening to one line. Their order matters. Quoted-printable yields bytes that still need their
 * character set, splitting needs the backslashes that unescape takes away, and oneLine breaks only
 * at the line feeds and tabs that cleanText leaves. The functions keep no state; CharsetDecoder
 * alone does, holding an ICU converter open for the last name it was asked for.
 */
#include "import/vcard_text.h"

#include <unicode/ucnv.h>

#include <cstddef>

#include "common/text_encoding.h"
#include "common/utf8.h"
#include "import/vcard_lines.h"

namespace tw::vcard {

namespace {

// Gives -1 for anything but a hex digit, which lets decodeQuotedPrintable tell a broken escape
// from a value of zero.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The character set's name reduced to upper-case letters and digits ("iso-8859-1" and
// "ISO8859_1" alike become "ISO88591").
std::string reducedName(std::string_view name) {
    // Serves only for comparing with the names decode() handles itself; ICU is given the name as
    // written.
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += c;
        }
    }
    return out;
}

// Text in Windows-1252 with accented letters is rarely valid UTF-8 by chance: a lone E9 byte fails
// the check and is read as "é", while C3 A9 passes and is kept as it is.
std::string utf8OrWindows1252(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return windows1252ToUtf8(bytes);
}

}  // namespace

// The result is raw bytes, not yet text: "=C3=A9" gives the two bytes C3 A9, which a character set
// must still interpret.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            // A missing digit at the end counts as -1, so a cut-off "=4" or an "=" before other
            // characters is copied literally instead of being lost.
            const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>((high << 4) | low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The pieces are views into `text` with their backslashes still in place: "a\;b;c" split at ";"
// gives "a\;b" and "c". There is always at least one piece, an empty one for empty text, and empty
// fields keep their position.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;  // the escaped character is never a separator
        } else if (text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// Works from left to right and consumes both characters of a pair, so an escaped backslash
// followed by "n" gives a backslash and an "n", not a line break.
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash that ends the text has nothing to escape and is kept.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char e = text[i + 1];
        if (e == 'n' || e == 'N') {
            out += '\n';
            ++i;
        } else if (e == ',' || e == ';' || e == ':' || e == '\\') {
            out += e;
            ++i;
        } else {
            // An unknown escape keeps its backslash; the character after it is copied on the next
            // round.
            out += c;
        }
    }
    return out;
}

// Expects UTF-8 and brings the different line breaks down to "\n". Working on bytes is enough,
// because every byte of a multi-byte character is 0x80 or higher and can't be taken for an ASCII
// control.
std::string cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\r') {
            out += '\n';
            // CR LF must give one line break, not two.
            if (i + 1 < n && p[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // another control character: not text a record can show
        } else if (c == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) {
            if (p[i + 1] == 0x85) {
                out += '\n';  // NEXT LINE
            }
            // Both bytes are skipped, including after NEXT LINE, as a lone continuation byte would
            // leave invalid UTF-8 behind.
            ++i;  // C1 controls go
        } else if (c == 0xE2 && i + 2 < n && p[i + 1] == 0x80 &&
                   (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
            out += '\n';  // LINE SEPARATOR, PARAGRAPH SEPARATOR
            i += 2;
        } else if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBB && p[i + 2] == 0xBF) {
            i += 2;  // a byte-order mark inside a value
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Trims the spaces around each piece and drops blank ones, so the joiner stands only between
// pieces with text: " 1 Main St", an empty line and "Springfield " joined by ", " give "1 Main St,
// Springfield".
std::string oneLine(std::string_view text, std::string_view joiner) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // When the last piece has been taken, `at` becomes size + 1 and ends the loop; at == size is
    // still a valid start and finds an empty piece.
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\n\t", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = text.substr(at, end - at);
        const std::size_t first = piece.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
            if (!out.empty()) {
                out += joiner;
            }
            out += piece;
        }
        at = end + 1;
    }
    return out;
}

// The decoder owns its converter, which stays open between calls and is closed here or when
// another name is asked for.
CharsetDecoder::~CharsetDecoder() {
    if (converter_ != nullptr) {
        ucnv_close(converter_);
    }
}

std::string CharsetDecoder::decode(std::string_view bytes, std::string_view charset) {
    if (utf8::isAscii(bytes)) {
        return std::string(bytes);
    }
    // Names spelled in different ways meet here; a missing name or a plain ASCII label on bytes
    // that aren't ASCII is settled by looking at the bytes.
    const std::string name = reducedName(charset);
    if (name.empty() || name == "UTF8" || name == "USASCII" || name == "ASCII") {
        return utf8OrWindows1252(bytes);
    }
    // Latin-1 is read as Windows-1252 too: the two differ only in 0x80 to 0x9F, where Latin-1 has
    // control characters and Windows-1252 mostly printable ones such as curly quotes.
    if (name == "ISO88591" || name == "LATIN1" || name == "WINDOWS1252" || name == "CP1252" ||
        name == "L1" || name == "ISOLATIN1") {
        return windows1252ToUtf8(bytes);
    }
    bool known = false;
    std::string text = decodeWithIcu(bytes, charset, known);
    // `known` rather than an empty result signals failure, and the bytes then decide, so a name
    // ICU doesn't know still yields text.
    return known ? text : utf8OrWindows1252(bytes);
}

std::string CharsetDecoder::decodeWithIcu(std::string_view bytes, std::string_view charset,
                                          bool& known) {
    known = false;
    // Opening a converter is costly, so it is kept while the name stays the same. openName_ is set
    // even when opening fails; the null converter then answers for that name without another try.
    if (charset != openName_) {
        if (converter_ != nullptr) {
            ucnv_close(converter_);
            converter_ = nullptr;
        }
        openName_.assign(charset);
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open(openName_.c_str(), &status);
        if (U_FAILURE(status)) {
            if (converter_ != nullptr) {
                ucnv_close(converter_);
            }
            converter_ = nullptr;
        }
    }
    if (converter_ == nullptr) {
        return {};
    }
    ucnv_reset(converter_);
    // Enough for character sets that give at most one UTF-16 unit a byte; the 16 extra leave room
    // for the terminating zero.
    std::u16string units(bytes.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t got =
        ucnv_toUChars(converter_, units.data(), static_cast<std::int32_t>(units.size()),
                      bytes.data(), length, &status);
    // On overflow ICU returns the full length needed, so one second pass with that size, plus one
    // for the terminating zero, is enough. The status must be cleared first, because ICU functions
    // do nothing when handed a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        units.assign(static_cast<std::size_t>(got) + 1, u'\0');
        status = U_ZERO_ERROR;
        ucnv_reset(converter_);
        got = ucnv_toUChars(converter_, units.data(), static_cast<std::int32_t>(units.size()),
                            bytes.data(), length, &status);
    }
    if (U_FAILURE(status)) {
        return {};
    }
    known = true;
    // Cuts the spare room off, or the zero units behind the text would be converted along with it.
    units.resize(static_cast<std::size_t>(got));
    return utf16ToUtf8(units);
}

}  // namespace tw::vcard
