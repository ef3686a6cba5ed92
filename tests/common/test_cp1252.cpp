#include <gtest/gtest.h>

#include <string>

#include "common/cp1252.h"

namespace tw {
namespace {

std::string allBytes() {
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b) {
        bytes[static_cast<size_t>(b)] = static_cast<char>(b);
    }
    return bytes;
}

TEST(Cp1252, EveryByteConvertsToOneCharacterAndBack) {
    const std::string bytes = allBytes();
    const std::u16string text = toUtf16(bytes);
    ASSERT_EQ(text.size(), 256u);
    // No two bytes share a character, so nothing is lost on the way back.
    for (size_t i = 0; i < text.size(); ++i) {
        for (size_t j = i + 1; j < text.size(); ++j) {
            ASSERT_NE(text[i], text[j]) << "bytes " << i << " and " << j;
        }
    }
    EXPECT_EQ(fromUtf16(text), bytes);
}

TEST(Cp1252, ByteToCharacterTable) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x82, 0x201A}, {0x83, 0x0192}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
        {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xD7, 0x00D7}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
        const std::u16string text = toUtf16(std::string(1, static_cast<char>(c.byte)));
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0], c.unit);
        EXPECT_EQ(fromUtf16(std::u16string(1, c.unit)), std::string(1, static_cast<char>(c.byte)));
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {"C1 control without a byte", u"\u0080", "?"},
        {"C1 control 0x9E stands for z caron", u"\u009E", "?"},
        {"Latin Extended-A", u"a\u0100b", "a?b"},
        {"CJK", u"\u4E2D\u6587", "??"},
        {"surrogate pair is one character", u"A\U0001F600B", "A?B"},
        {"two pairs", u"\U0001F600\U0001F601", "??"},
        {"lone high surrogate", u"x\xD83Dy", "x?y"},
        {"lone low surrogate", u"x\xDE00", "x?"},
        {"high surrogate at the end", u"z\xD83D", "z?"},
        {"mappable around unmappable", u"\u20AC\u2603\u0178", "\x80?\x9F"},
        {"embedded NUL kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromUtf16(c.in), c.out);
    }
}

// The editor's text out: the same bytes as fromUtf16, each LF, U+2028 and U+2029 written as
// CR LF, into a buffer whose old content (longer or shorter) is replaced.
TEST(Cp1252, FromUtf16WithCrLf) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"no break", u"Ada Quell", "Ada Quell"},
        {"line feeds", u"a\nb\n", "a\r\nb\r\n"},
        {"paragraph and line separators", u"a\u2029b\u2028c", "a\r\nb\r\nc"},
        {"break first, breaks in a row", u"\n\n\u2029x", "\r\n\r\n\r\nx"},
        {"a CR stays a CR", u"a\rb", "a\rb"},
        {"code page letters beside breaks", u"J\u00FCrgen\n\u20AC 5\n\u2603",
         "J\xFCrgen\r\n\x80 5\r\n?"},
        {"surrogate pair before a break", u"\U0001F600\n", "?\r\n"},
        {"embedded NUL kept", std::u16string(u"a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    for (const std::string& old : {std::string(), std::string(100, 'z')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string out = old;
            fromUtf16WithCrLf(c.in, out);
            EXPECT_EQ(out, c.out);
        }
    }
}

// Long texts take the eight-at-a-time path: a special character at every offset of a run of
// plain ones still converts exactly as one character alone does.
TEST(Cp1252, LongTextsConvertCharacterByCharacter) {
    const std::u16string specials[] = {
        u"\n",     u"\u00FC",     u"\u20AC", u"\u2029",
        u"\u2603", u"\U0001F600", u"\r",     std::u16string(1, u'\0')};
    for (const std::u16string& special : specials) {
        for (size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(testing::Message()
                         << "special " << static_cast<int>(special[0]) << " at " << at);
            const std::u16string text =
                std::u16string(at, u'a') + special + std::u16string(19, u'b') + special;
            const std::string one = fromUtf16(special);
            const bool isBreak = special == u"\n" || special == u"\u2029";
            const std::string broken = isBreak ? std::string("\r\n") : one;
            EXPECT_EQ(fromUtf16(text), std::string(at, 'a') + one + std::string(19, 'b') + one);
            std::string out;
            fromUtf16WithCrLf(text, out);
            EXPECT_EQ(out, std::string(at, 'a') + broken + std::string(19, 'b') + broken);
        }
    }
}

TEST(Cp1252, LowerCaseTable) {
    // The capitals the code page folds, each above its small letter; every other byte stays.
    const std::string capitals =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
        "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE"
        "\x8A\x8C\x8E\x9F";
    const std::string smalls =
        "abcdefghijklmnopqrstuvwxyz"
        "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
        "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE"
        "\x9A\x9C\x9E\xFF";
    ASSERT_EQ(capitals.size(), smalls.size());
    std::string expected = allBytes();
    for (size_t i = 0; i < capitals.size(); ++i) {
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
    lowerInPlace(inPlace);
    EXPECT_EQ(inPlace, expected);
}

TEST(Cp1252, LowerCaseSpotChecks) {
    EXPECT_EQ(lowered("Ada QUELL"), "ada quell");
    EXPECT_EQ(lowered("\xC0\xC9\xD6\xD7\xD8\xDE\xDF"), "\xE0\xE9\xF6\xD7\xF8\xFE\xDF");
    EXPECT_EQ(lowered("\x8A\x8C\x8E\x9F"), "\x9A\x9C\x9E\xFF");
    EXPECT_EQ(lowered("[@]^_`{"), "[@]^_`{");
    EXPECT_EQ(lowered(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tw
