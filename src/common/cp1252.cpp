#include "common/cp1252.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {
namespace {

// Windows-1252 byte -> UTF-16 code unit. Bytes outside 0x80-0x9F are Latin-1; the five bytes
// the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the
// same value so that every byte converts and comes back unchanged.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> makeToUtf16() {
    std::array<char16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<char16_t>(b);
    }
    for (unsigned i = 0; i < kHighControls.size(); ++i) {
        table[0x80 + i] = kHighControls[i];
    }
    return table;
}

constexpr std::array<char16_t, 256> kToUtf16 = makeToUtf16();

// Code units U+0000-U+00FF -> byte, 0 where the code page has no byte for it (U+0080 and the
// C1 controls that 0x80-0x9F do not stand for). U+0000 itself maps to byte 0.
constexpr std::array<std::uint8_t, 256> makeLatin1Back() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<std::uint8_t>(b);
    }
    for (unsigned b = 0x80; b < 0xA0; ++b) {
        table[b] = 0;
    }
    for (unsigned i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] < 0x100) {
            table[kHighControls[i]] = static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kLatin1Back = makeLatin1Back();

// The byte for a code unit above U+00FF, or '?' when the code page cannot hold it.
char fromHighUnit(char16_t unit) {
    for (unsigned i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

constexpr std::array<unsigned char, 256> makeLower() {
    std::array<unsigned char, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    for (unsigned b = 'A'; b <= 'Z'; ++b) {
        table[b] = static_cast<unsigned char>(b + 0x20);
    }
    for (unsigned b = 0xC0; b <= 0xDE; ++b) {
        if (b != 0xD7) {
            table[b] = static_cast<unsigned char>(b + 0x20);
        }
    }
    table[0x8A] = 0x9A;  // S caron
    table[0x8C] = 0x9C;  // OE ligature
    table[0x8E] = 0x9E;  // Z caron
    table[0x9F] = 0xFF;  // Y diaeresis
    return table;
}

constexpr std::array<unsigned char, 256> kLower = makeLower();

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::u16string toUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    char16_t* dst = out.data();
    for (const char c : bytes) {
        *dst++ = kToUtf16[static_cast<unsigned char>(c)];
    }
    return out;
}

namespace {

bool isLineBreak(char16_t u) {
    return u == u'\n' || u == 0x2028 || u == 0x2029;
}

// Writes the bytes of `text` from `dst` on, each line break character as CR LF when `crLf`;
// returns the end. `dst` has room for the text's size plus one byte per line break.
char* encodeInto(std::u16string_view text, char* dst, bool crLf) {
    size_t i = 0;
    while (i < text.size()) {
#if defined(__SSE2__)
        // Eight ASCII characters that are no line break at a time: the bulk of every text.
        const __m128i lf = _mm_set1_epi16(static_cast<short>(crLf ? u'\n' : 0x7FFF));
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (i + 8 <= text.size()) {
            const __m128i units =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i plain = _mm_andnot_si128(
                _mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(_mm_and_si128(units, high), zero));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(units, zero));
            if (mask == 0xFFFF) {
                dst += 8;
                i += 8;
                continue;
            }
            // The plain characters before the first special one are already stored.
            const auto run = static_cast<size_t>(std::countr_one(mask)) / 2;
            dst += run;
            i += run;
            break;
        }
        if (i >= text.size()) {
            break;
        }
#endif
        const char16_t u = text[i];
        if (u < 0x80 && !(crLf && u == u'\n')) {
            *dst++ = static_cast<char>(u);
        } else if (crLf && isLineBreak(u)) {
            *dst++ = '\r';
            *dst++ = '\n';
        } else if (u < 0x100) {
            const std::uint8_t b = kLatin1Back[u];
            *dst++ = (b == 0 && u != 0) ? '?' : static_cast<char>(b);
        } else if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            *dst++ = '?';  // one character outside the code page: one '?'
            ++i;
        } else {
            *dst++ = fromHighUnit(u);
        }
        ++i;
    }
    return dst;
}

}  // namespace

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.resize(text.size());
    char* const end = encodeInto(text, out.data(), false);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

void fromUtf16WithCrLf(std::u16string_view text, std::string& out) {
    size_t breaks = 0;
    for (const char16_t u : text) {
        breaks += isLineBreak(u) ? 1 : 0;
    }
    out.resize(text.size() + breaks);
    char* const end = encodeInto(text, out.data(), true);
    out.resize(static_cast<size_t>(end - out.data()));
}

unsigned char lower1252(unsigned char c) {
    return kLower[c];
}

const std::array<unsigned char, 256>& lowerTable1252() {
    return kLower;
}

void lowerInPlace(std::string& text) {
    for (char& c : text) {
        c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    lowerInPlace(out);
    return out;
}

}  // namespace tw
