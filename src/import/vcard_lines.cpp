/*
 * Turns the bytes of a vCard file into content lines, one per call. fileText first yields a single
 * 8-bit text; a LineReader over it cuts physical lines, joins folded and soft-broken ones, and
 * passes each logical line to splitLine, which fills a ContentLine with views. Those views point
 * into the text or into joined_, a buffer the reader reuses, so the text must outlive the reader
 * and a line must be used up before the next call. Values come out still encoded and escaped. The
 * version has to be set before the lines it governs are read, because it decides how their folds
 * are joined.
 */
#include "import/vcard_lines.h"

#include <cstdint>

#include "common/utf8.h"

namespace tw::vcard {

namespace {

// Folds a to z only, independent of the locale; bytes of 0x80 and above pass unchanged, so UTF-8
// sequences are never altered by a comparison.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `text` holds `word` (upper-case ASCII), letter case aside.
bool containsNoCase(std::string_view text, std::string_view word) {
    // A word longer than the text can't match; past this check the loop below runs at least once.
    if (word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && upperAscii(text[i + k]) == word[k]) {
            ++k;
        }
        if (k == word.size()) {
            return true;
        }
    }
    return false;
}

// The dot is left out on purpose: splitLine accepts it separately, as the mark between group and
// name.
bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// A parameter value without the double quotes 3.0 and 4.0 may put around it.
std::string_view unquoted(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Adds the comma-separated values of a TYPE parameter ("work,voice").
void addTypes(std::string_view list, std::vector<std::string_view>& types) {
    list = unquoted(list);
    // "work,voice" gives "work", then "voice" is all that remains and ends the loop. Empty
    // entries, as in "work,,voice", add nothing.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view one = list.substr(0, comma);
        if (!one.empty()) {
            types.push_back(unquoted(one));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
}

// Plain also stands for a name that is not recognised, which readParameter relies on to tell a
// bare encoding from a bare type.
ValueEncoding encodingNamed(std::string_view v) {
    v = unquoted(v);
    if (equalsNoCase(v, "QUOTED-PRINTABLE")) {
        return ValueEncoding::QuotedPrintable;
    }
    if (equalsNoCase(v, "BASE64") || equalsNoCase(v, "B")) {
        return ValueEncoding::Base64;
    }
    return ValueEncoding::Plain;
}

// Reads one parameter ("TYPE=WORK,VOICE", "CHARSET=UTF-8", a bare 2.1 "CELL") into `line`.
void readParameter(std::string_view p, ContentLine& line) {
    const std::size_t eq = p.find('=');
    if (eq == std::string_view::npos) {
        // 2.1 allows a parameter's value alone: the encodings by name, everything else a type.
        const ValueEncoding e = encodingNamed(p);
        // 8BIT and 7BIT name encodings that change nothing, so they must not end up among the
        // types.
        if (e != ValueEncoding::Plain) {
            line.encoding = e;
        } else if (!equalsNoCase(p, "8BIT") && !equalsNoCase(p, "7BIT") && !p.empty()) {
            line.types.push_back(unquoted(p));
        }
        return;
    }
    // Only the first "=" divides key and value; a later one belongs to the value. Parameters with
    // other keys are dropped without failing the line.
    const std::string_view key = p.substr(0, eq);
    const std::string_view value = p.substr(eq + 1);
    if (equalsNoCase(key, "TYPE")) {
        addTypes(value, line.types);
    } else if (equalsNoCase(key, "ENCODING")) {
        line.encoding = encodingNamed(value);
    } else if (equalsNoCase(key, "CHARSET")) {
        line.charset = unquoted(value);
    } else if (equalsNoCase(key, "VALUE")) {
        line.valueType = unquoted(value);
    } else if (equalsNoCase(key, "X-APPLE-OMIT-YEAR")) {
        line.omitYear = unquoted(value);
    }
}

// Splits a logical line into group, name, parameters and value; false when it is no content
// line (no colon, or no name before it).
bool splitLine(std::string_view text, ContentLine& line) {
    std::size_t i = 0;
    while (i < text.size() && (isNameChar(text[i]) || text[i] == '.')) {
        ++i;
    }
    // The name must be followed directly by ";" or ":". This turns away blank lines and most stray
    // data, and guarantees that text[i] is readable in the parameter loop.
    if (i == 0 || i == text.size() || (text[i] != ';' && text[i] != ':')) {
        return false;
    }
    std::string_view fullName = text.substr(0, i);
    // The last dot divides, so "a.b.TEL" has the group "a.b" and the name "TEL".
    const std::size_t dot = fullName.rfind('.');
    line.group = dot == std::string_view::npos ? std::string_view() : fullName.substr(0, dot);
    line.name = dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
    if (line.name.empty()) {
        return false;
    }
    // The caller's ContentLine is reused from line to line, and readParameter only sets what it
    // finds; without this reset a charset or type of the line before would carry over.
    line.encoding = ValueEncoding::Plain;
    line.charset = {};
    line.valueType = {};
    line.omitYear = {};
    line.types.clear();
    // Parameters up to the first colon outside double quotes.
    while (text[i] == ';') {
        // In "item1.TEL;TYPE=cell:+1" the name ends at index 9, the parameter runs from 10 up to
        // the colon at 19, and the value starts at 20.
        const std::size_t start = ++i;
        bool quoted = false;
        // Inside double quotes ";" and ":" are ordinary characters, so LABEL="a:b" stays one
        // parameter.
        while (i < text.size() && (quoted || (text[i] != ';' && text[i] != ':'))) {
            if (text[i] == '"') {
                quoted = !quoted;
            }
            ++i;
        }
        // The text ended before a colon outside quotes, so there is no value. The line may be
        // partly filled by now, and next() goes on to another one.
        if (i == text.size()) {
            return false;
        }
        readParameter(text.substr(start, i - start), line);
    }
    line.value = text.substr(i + 1);
    return true;
}

// The part of a physical line before its first colon, where a quoted-printable line says so.
bool declaresQuotedPrintable(std::string_view physicalLine) {
    // Looking no further than the colon keeps a value that merely mentions the words from
    // switching on soft line breaks. It has to be known before the lines are joined, hence before
    // splitLine reads the parameters.
    const std::size_t colon = physicalLine.find(':');
    return colon != std::string_view::npos &&
           containsNoCase(physicalLine.substr(0, colon), "QUOTED-PRINTABLE");
}

// Appends UTF-16 code units to `out` as UTF-8. An odd byte at the end is ignored, since a unit
// needs two.
void appendUtf16(std::string& out, std::string_view bytes, bool bigEndian) {
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high surrogate combines with the low one after it: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. When the next unit is no low surrogate, only the high one is
        // replaced and the next unit is decoded in its own right.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = utf8::kReplacement;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = utf8::kReplacement;
        }
        utf8::appendUtf8(out, c);
    }
}

}  // namespace

// Both sides are folded, unlike containsNoCase, which expects its word in upper case already.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The result is a view either into `bytes` or into `converted`, so both must stay alive and
// unchanged while it is read. Converted text is appended, so `converted` should come in empty.
std::string_view fileText(std::string_view bytes, std::string& converted) {
    const auto at = [&](std::size_t i) {
        // 0x100 is no byte value, so a position past the end matches none of the tests below and
        // short files need no length checks.
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return bytes.substr(3);
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        appendUtf16(converted, bytes.substr(2), false);
        return converted;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        appendUtf16(converted, bytes.substr(2), true);
        return converted;
    }
    // UTF-16 without a mark: "BEGIN" with a zero byte after (or before) each letter.
    if (at(0) == 'B' && at(1) == 0 && at(2) == 'E' && at(3) == 0) {
        appendUtf16(converted, bytes, false);
        return converted;
    }
    if (at(0) == 0 && at(1) == 'B' && at(2) == 0 && at(3) == 'E') {
        appendUtf16(converted, bytes, true);
        return converted;
    }
    return bytes;
}

// CR LF counts as one break, a lone CR or LF as one each. A blank line returns true with an empty
// `out`; only the end of the text gives false. The view points into text_, and at_ moves to the
// start of the following line.
bool LineReader::physical(std::string_view& out) {
    if (at_ >= text_.size()) {
        return false;
    }
    const char* begin = text_.data() + at_;
    const char* end = text_.data() + text_.size();
    const char* p = begin;
    while (p < end && *p != '\n' && *p != '\r') {
        ++p;
    }
    out = std::string_view(begin, static_cast<std::size_t>(p - begin));
    if (p < end && *p == '\r') {
        ++p;
    }
    if (p < end && *p == '\n') {
        ++p;
    }
    at_ = static_cast<std::size_t>(p - text_.data());
    return true;
}

// Looks without advancing; at_ stands just after a line break when next() asks.
bool LineReader::peekContinuation() const {
    return at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t');
}

bool LineReader::next(ContentLine& line) {
    std::string_view first;
    while (physical(first)) {
        // Files joined one after another can hold a byte-order mark before any card.
        if (first.starts_with("\xEF\xBB\xBF")) {
            first.remove_prefix(3);
        }
        std::string_view logical = first;
        // Only the first physical line is asked, as continuation lines carry value text rather
        // than parameters.
        const bool qp = declaresQuotedPrintable(first);
        bool joined = false;
        // Copies into joined_ only when a second physical line turns up; an unfolded line stays a
        // view into text_. `logical` is set again after each append because the buffer may have
        // moved.
        const auto join = [&](std::string_view more) {
            if (!joined) {
                joined_.assign(logical);
                joined = true;
            }
            joined_.append(more);
            logical = joined_;
        };
        for (;;) {
            std::string_view more;
            // Tested before folding, so white space that begins the line after a soft break is
            // kept as part of the value. At the end of the text the "=" has nothing to join and
            // stays.
            if (qp && !logical.empty() && logical.back() == '=' && at_ < text_.size()) {
                // A soft line break: the "=" and the line break go, the next line follows
                // as it is.
                if (!joined) {
                    joined_.assign(logical);
                    joined = true;
                }
                joined_.pop_back();
                physical(more);
                joined_.append(more);
                logical = joined_;
            } else if (peekContinuation()) {
                physical(more);
                // "NOTE:ab" followed by " c" becomes "NOTE:ab c" in 2.1 and "NOTE:abc" in 3.0 and
                // 4.0. substr(1) is in range because peekContinuation has just seen the space or
                // tab.
                join(version_ == Version::V21 ? more : more.substr(1));
            } else {
                break;
            }
        }
        // A rejected line is passed over together with the continuation lines already joined to
        // it, and reading goes on behind them.
        if (splitLine(logical, line)) {
            return true;
        }
    }
    return false;
}

}  // namespace tw::vcard
