#include "common/cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

// The characters above U+00FF that the code page holds, sorted, with their bytes.
struct HighByte {
    char32_t c;
    int byte;
};

constexpr auto makeHighBytes() {
    constexpr size_t count = [] {
        size_t n = 0;
        for (const char16_t u : kHighControls) {
            n += u >= 0x100 ? 1 : 0;
        }
        return n;
    }();
    std::array<HighByte, count> table{};
    size_t n = 0;
    for (unsigned i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] >= 0x100) {
            table[n++] = {kHighControls[i], static_cast<int>(0x80 + i)};
        }
    }
    std::sort(table.begin(), table.end(),
              [](const HighByte& a, const HighByte& b) { return a.c < b.c; });
    return table;
}

constexpr auto kHighBytes = makeHighBytes();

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

}  // namespace

char16_t windows1252Char(unsigned char byte) {
    return kToUtf16[byte];
}

int windows1252Byte(char32_t c) {
    if (c < 0x100) {
        const std::uint8_t b = kLatin1Back[c];
        return (b == 0 && c != 0) ? -1 : b;
    }
    const auto* at = std::lower_bound(kHighBytes.begin(), kHighBytes.end(), c,
                                      [](const HighByte& h, char32_t v) { return h.c < v; });
    return at != kHighBytes.end() && at->c == c ? at->byte : -1;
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
