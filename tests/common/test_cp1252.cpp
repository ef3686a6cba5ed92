/*
 * Tests the Windows-1252 conversions and the lower-casing built for that code page. Whole-range
 * loops over the 256 bytes prove general rules, such as that each byte survives the way to a
 * character and back, while the tables and spot checks fix single values that those loops alone
 * would not pin down.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/cp1252.h"

namespace tw {
namespace {

// Byte b stands at index b, so the string doubles as a table that maps each byte to itself.
std::string allBytes() {
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b) {
        bytes[static_cast<size_t>(b)] = static_cast<char>(b);
    }
    return bytes;
}

TEST(Cp1252, EveryByteStandsForOneCharacterAndBack) {
    // No two bytes share a character, so nothing is lost on the way back.
    for (int i = 0; i < 256; ++i) {
        const char16_t c = windows1252Char(static_cast<unsigned char>(i));
        EXPECT_EQ(windows1252Byte(c), i) << "byte " << i;
        for (int j = i + 1; j < 256; ++j) {
            // Comparing each byte only with the later ones covers every pair once. ASSERT ends the
            // test at the first shared character instead of reporting a flood of them.
            ASSERT_NE(c, windows1252Char(static_cast<unsigned char>(j)))
                << "bytes " << i << " and " << j;
        }
    }
}

TEST(Cp1252, ByteToCharacterTable) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    // Bytes such as 0x81 and 0x8D map to the control character of the same number, while their
    // neighbours 0x80 and 0x82 map to characters far outside one byte.
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x82, 0x201A}, {0x83, 0x0192}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
        {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xD7, 0x00D7}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
        EXPECT_EQ(windows1252Char(c.byte), c.unit);
        EXPECT_EQ(windows1252Byte(c.unit), int{c.byte});
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageHaveNoByte) {
    // Several values would seem to fit if they were cut short: the low byte of 0x0141 is 0x41, the
    // letter A. U+0080 has no byte because 0x80 already stands for U+20AC.
    const char32_t outside[] = {
        0x0080,   // C1 control without a byte
        0x009E,   // C1 control: 0x9E stands for z caron
        0x0100,   // Latin Extended-A
        0x0141,   // L with stroke
        0x4E2D,   // CJK
        0x1F600,  // beyond the BMP
        0x20AD,   // next to the euro sign
        0xFFFD,
    };
    for (const char32_t c : outside) {
        EXPECT_EQ(windows1252Byte(c), -1) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Cp1252, LowerCaseTable) {
    // The capitals the code page folds, each above its small letter; every other byte stays.
    const std::string capitals =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
        "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE"
        "\x8A\x8C\x8E\x9F";
    // Paired with the capitals by index, so both lists must keep the same order and length. 0xD7
    // and 0xF7 are absent from them, being signs and not letters.
    const std::string smalls =
        "abcdefghijklmnopqrstuvwxyz"
        "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
        "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE"
        "\x9A\x9C\x9E\xFF";
    ASSERT_EQ(capitals.size(), smalls.size());
    std::string expected = allBytes();
    for (size_t i = 0; i < capitals.size(); ++i) {
        // The cast keeps the index in 0 to 255; where char is signed, 0xC0 would otherwise be
        // negative.
        expected[static_cast<unsigned char>(capitals[i])] = smalls[i];
    }

    const std::string bytes = allBytes();
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        EXPECT_EQ(lower1252(static_cast<unsigned char>(b)),
                  static_cast<unsigned char>(expected[static_cast<size_t>(b)]));
    }
    EXPECT_EQ(lowered(bytes), expected);
    std::string inPlace = bytes;
    // The copying and the in-place form must both agree with the table that the single-byte
    // function was checked against.
    lowerInPlace(inPlace);
    EXPECT_EQ(inPlace, expected);
}

TEST(Cp1252, LowerCaseSpotChecks) {
    EXPECT_EQ(lowered("Ada QUELL"), "ada quell");
    EXPECT_EQ(lowered("\xC0\xC9\xD6\xD7\xD8\xDE\xDF"), "\xE0\xE9\xF6\xD7\xF8\xFE\xDF");
    EXPECT_EQ(lowered("\x8A\x8C\x8E\x9F"), "\x9A\x9C\x9E\xFF");
    // These include the direct neighbours of the letter ranges, @ and [ around A to Z, ` and {
    // around a to z, where a range wrong by one would show.
    EXPECT_EQ(lowered("[@]^_`{"), "[@]^_`{");
    EXPECT_EQ(lowered(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tw
