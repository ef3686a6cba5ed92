#pragma once
// UTF-8 building blocks shared by the text conversions and the case folding: ASCII runs
// measured a word at a time, one well-formed sequence decoded, one code point encoded.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::utf8 {

// The replacement character, for what is not text.
inline constexpr char32_t kReplacement = 0xFFFD;

// True when the eight bytes at `p` are all ASCII.
inline bool asciiWord(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & 0x8080808080808080ULL) == 0;
}

// The length of the run of ASCII bytes at the start of [p, end): sixteen bytes at a time with
// SSE2, the first high byte found from the sixteen bytes' top bits.
inline std::size_t asciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
#if defined(__SSE2__)
    while (end - q >= 16) {
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))));
        if (mask != 0) {
            return static_cast<std::size_t>(q - p) +
                   static_cast<std::size_t>(std::countr_zero(mask));
        }
        q += 16;
    }
#endif
    while (end - q >= 8 && asciiWord(q)) {
        q += 8;
    }
    while (q < end && *q < 0x80) {
        ++q;
    }
    return static_cast<std::size_t>(q - p);
}

// The number of bytes above 0x7F in [p, end). With SSE2 the high bytes of sixteen bytes at a
// time are added up as bytes (-1 each) and summed into words every 255 steps, with no per-step
// population count (which without POPCNT is a library call).
inline std::size_t highByteCount(const unsigned char* p, const unsigned char* end) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i sums = zero;
        int steps = 0;
        for (; steps < 255 && end - p >= 16; ++steps, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            sums = _mm_sub_epi8(sums, _mm_cmplt_epi8(v, zero));
        }
        const __m128i total = _mm_sad_epu8(sums, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
    }
#endif
    while (p < end) {
        count += *p++ >> 7;
    }
    return count;
}

inline bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the sequence a lead byte begins and the range its second byte must lie in
// (the ranges exclude overlong forms, surrogates and values beyond U+10FFFF); 0 for a byte
// that begins no sequence.
struct LeadRule {
    unsigned char length;
    unsigned char low;
    unsigned char high;
};

inline LeadRule leadRule(unsigned char b) {
    if (b < 0x80) {
        return {1, 0, 0};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

// The well-formed sequence at `p` (at most `available` bytes): its length, or 0 when the bytes
// there are not well-formed, or -(bytes seen) when they are a well-formed start cut off by the
// end of the buffer.
inline int sequenceAt(const unsigned char* p, std::size_t available) {
    const LeadRule rule = leadRule(p[0]);
    if (rule.length <= 1) {
        return rule.length;
    }
    for (std::size_t k = 1; k < rule.length; ++k) {
        if (k >= available) {
            return -static_cast<int>(k);
        }
        const unsigned char c = p[k];
        const bool ok = k == 1 ? (c >= rule.low && c <= rule.high) : isContinuation(c);
        if (!ok) {
            return 0;
        }
    }
    return rule.length;
}

// The code point of a well-formed sequence of `length` bytes at `p`.
inline char32_t codePointOf(const unsigned char* p, int length) {
    switch (length) {
        case 1:
            return p[0];
        case 2:
            return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
        case 3:
            return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
        default:
            return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
                   (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
    }
}

inline const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// True when every byte of `s` is ASCII.
inline bool isAscii(std::string_view s) {
    return asciiRun(bytesOf(s), bytesOf(s) + s.size()) == s.size();
}

// Writes the UTF-8 form of a code point at `o` (room for four bytes); returns the end.
inline char* putUtf8(char* o, char32_t c) {
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        o[0] = static_cast<char>(0xC0 | (c >> 6));
        o[1] = static_cast<char>(0x80 | (c & 0x3F));
        o += 2;
    } else if (c < 0x10000) {
        o[0] = static_cast<char>(0xE0 | (c >> 12));
        o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<char>(0x80 | (c & 0x3F));
        o += 3;
    } else {
        o[0] = static_cast<char>(0xF0 | (c >> 18));
        o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        o[3] = static_cast<char>(0x80 | (c & 0x3F));
        o += 4;
    }
    return o;
}

// Appends the UTF-8 form of a code point.
inline void appendUtf8(std::string& out, char32_t c) {
    char s[4];
    out.append(s, static_cast<std::size_t>(putUtf8(s, c) - s));
}

}  // namespace tw::utf8
