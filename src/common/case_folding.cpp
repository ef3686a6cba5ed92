#include "common/case_folding.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "common/cp1252.h"
#include "common/utf8.h"

namespace tw {

using namespace utf8;

namespace {

// A code point folded the Windows-1252 way: the code page's lower-case mapping for the
// characters it holds, every other character kept.
char32_t fold1252(char32_t c) {
    const int byte = windows1252Byte(c);
    return byte < 0 ? c : windows1252Char(lower1252(static_cast<unsigned char>(byte)));
}

char32_t foldUnicode(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The folded form of every code point below U+0800 (the characters UTF-8 writes in one or two
// bytes: Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic), built once per folding.
using SmallTable = std::array<char32_t, 0x800>;

template <char32_t (*Fold)(char32_t)>
const SmallTable& smallTable() {
    static const SmallTable table = [] {
        SmallTable t{};
        for (char32_t c = 0; c < t.size(); ++c) {
            t[c] = Fold(c);
        }
        return t;
    }();
    return table;
}

// Eight ASCII bytes with A-Z made a-z: a byte gets 0x20 added exactly when it lies in 'A'..'Z'.
inline std::uint64_t lowerAsciiWord(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t atLeastA = w + kOnes * (0x80 - 'A');
    const std::uint64_t aboveZ = w + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t capitals = atLeastA & ~aboveZ & (kOnes * 0x80);
    return w | (capitals >> 2);
}

inline char lowerAscii(unsigned char b) {
    return static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
}

// Folds `text` onto the end of `out`.
template <char32_t (*Fold)(char32_t)>
void foldInto(std::string& out, std::string_view text) {
    const SmallTable& small = smallTable<Fold>();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // A folded character is mostly as long as the original; a few take one byte more (U+023A
    // folds to U+2C65), so the room grows when the rest might not fit.
    const std::size_t at = out.size();
    out.resize(at + text.size() + kFoldingRoom);
    char* o = out.data() + at;
    char* limit = out.data() + out.size();
    while (p < end) {
        const unsigned char* const runEnd = p + asciiRun(p, end);
        while (runEnd - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            w = lowerAsciiWord(w);
            std::memcpy(o, &w, sizeof w);
            o += 8;
            p += 8;
        }
        while (p < runEnd) {
            *o++ = lowerAscii(*p++);
        }
        if (p == end) {
            break;
        }
        // Room for the rest as it is and for this character one byte longer.
        const auto rest = static_cast<std::size_t>(end - p);
        if (static_cast<std::size_t>(limit - o) < rest + 4) {
            const std::size_t written = static_cast<std::size_t>(o - out.data());
            out.resize(written + rest + rest / 2 + 8);  // folding takes at most 3 bytes for 2
            o = out.data() + written;
            limit = out.data() + out.size();
        }
        // Two-byte characters (Latin, Greek, Cyrillic...) are most of what is not ASCII.
        if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            o = putUtf8(o, small[(char32_t{*p & 0x1Fu} << 6) | (p[1] & 0x3Fu)]);
            p += 2;
            continue;
        }
        const int n = sequenceAt(p, static_cast<std::size_t>(end - p));
        if (n <= 0) {
            *o++ = static_cast<char>(*p++);  // not text: kept as it is
            continue;
        }
        const char32_t c = codePointOf(p, n);
        o = putUtf8(o, c < small.size() ? small[c] : Fold(c));
        p += n;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

void foldCaseInto(std::string& out, std::string_view text, TextEncoding encoding) {
    out.clear();
    appendFoldedCase(out, text, encoding);
}

void appendFoldedCase(std::string& out, std::string_view text, TextEncoding encoding) {
    if (encoding == TextEncoding::Windows1252) {
        foldInto<fold1252>(out, text);
    } else {
        foldInto<foldUnicode>(out, text);
    }
}

std::string foldCase(std::string_view text, TextEncoding encoding) {
    std::string out;
    foldCaseInto(out, text, encoding);
    return out;
}

}  // namespace tw
