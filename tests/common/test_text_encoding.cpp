#include "common/text_encoding.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tw {
namespace {

// Every byte 0x80-0xFF once.
std::string highBytes() {
    std::string bytes;
    for (int b = 0x80; b < 0x100; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

struct FileCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;  // in memory
};

std::vector<FileCase> fileCases() {
    return {
        {"empty", "", TextEncoding::Utf8, ""},
        {"ASCII", "Ada Quell\r\nDallas, Texas", TextEncoding::Utf8, "Ada Quell\r\nDallas, Texas"},
        {"UTF-8 Polish, Greek, Cyrillic, CJK, emoji",
         "\u0141ucja D\u0105browska \u0391\u03B8\u03AE\u03BD\u03B1 \u0410\u043B\u0435\u043A "
         "\u738B\u82B3 \U0001F600",
         TextEncoding::Utf8,
         "\u0141ucja D\u0105browska \u0391\u03B8\u03AE\u03BD\u03B1 \u0410\u043B\u0435\u043A "
         "\u738B\u82B3 \U0001F600"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFK\u00F6hler", TextEncoding::Utf8WithBom,
         "K\u00F6hler"},
        {"only a byte-order mark", "\xEF\xBB\xBF", TextEncoding::Utf8WithBom, ""},
        {"Windows-1252 K\xF6hler", "K\xF6hler", TextEncoding::Windows1252, "K\u00F6hler"},
        {"Windows-1252, every high byte", "x" + highBytes(), TextEncoding::Windows1252,
         "x\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152"
         "\u008D\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122"
         "\u0161\u203A\u0153\u009D\u017E\u0178"
         "\u00A0\u00A1\u00A2\u00A3\u00A4\u00A5\u00A6\u00A7\u00A8\u00A9\u00AA\u00AB\u00AC"
         "\u00AD\u00AE\u00AF\u00B0\u00B1\u00B2\u00B3\u00B4\u00B5\u00B6\u00B7\u00B8\u00B9"
         "\u00BA\u00BB\u00BC\u00BD\u00BE\u00BF\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6"
         "\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D0\u00D1\u00D2\u00D3"
         "\u00D4\u00D5\u00D6\u00D7\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD\u00DE\u00DF\u00E0"
         "\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED"
         "\u00EE\u00EF\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F7\u00F8\u00F9\u00FA"
         "\u00FB\u00FC\u00FD\u00FE\u00FF"},
        {"valid UTF-8 then one invalid byte", "K\u00F6hler \xF6", TextEncoding::Windows1252,
         "K\u00C3\u00B6hler \u00F6"},
        {"a mark before invalid bytes is text", "\xEF\xBB\xBF\xE9", TextEncoding::Windows1252,
         "\u00EF\u00BB\u00BF\u00E9"},
        {"overlong slash", "a\xC0\xAF", TextEncoding::Windows1252, "a\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", TextEncoding::Windows1252, "\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Windows1252,
         "\u00F4\u0090\u20AC\u20AC"},
        {"sequence cut off at the end", "ab\xE2\x82", TextEncoding::Windows1252, "ab\u00E2\u201A"},
        {"NUL is a character", std::string("a\0b", 3), TextEncoding::Utf8, std::string("a\0b", 3)},
    };
}

TEST(TextEncoding, FilesDecodeAndEncodeBackByteForByte) {
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectEncoding(c.bytes), c.encoding);
        const DecodedText decoded = decodeFileText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_TRUE(isValidUtf8(decoded.text));
        EXPECT_EQ(encodeFileText(decoded.text, decoded.encoding), c.bytes);
    }
}

// A large text converted in pieces on several threads comes out as the one-pass conversion,
// whatever bytes fall at the pieces' edges, and is added after what `out` held.
TEST(TextEncoding, Windows1252ConvertedInParallelIsTheOnePassConversion) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{5}, std::size_t{40} << 20, (std::size_t{40} << 20) + 7}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'a');
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            // Mostly ASCII with runs of high bytes, as names with accents are.
            if ((x >> 24) < 40) {
                bytes[i] = static_cast<char>(0x80 + ((x >> 8) & 0x7F));
            } else {
                bytes[i] = static_cast<char>(' ' + ((x >> 8) % 90));
            }
        }
        const std::string expected = "kept \u00E9" + windows1252ToUtf8(bytes);
        // Into bytes that are not zeroed first, with room reserved and without.
        for (const bool reserved : {false, true}) {
            GrowableBytes grown;
            if (reserved) {
                grown.reserve(expected.size());
            }
            grown.append("kept \u00E9");
            appendWindows1252AsUtf8InParallel(grown, bytes);
            ASSERT_EQ(grown.size(), expected.size());
            EXPECT_TRUE(grown.view() == expected);
        }
    }
}

TEST(TextEncoding, ValidatorInPiecesAgreesWithTheWholeCheck) {
    std::vector<std::string> inputs;
    for (const FileCase& c : fileCases()) {
        inputs.push_back(c.bytes);
    }
    inputs.push_back("\xE2\x82\xAC\xF0\x9F\x98\x80");  // valid, split anywhere
    inputs.push_back("\xE2\x82\xE2\x82\xAC");          // a sequence broken by a new lead byte
    inputs.push_back(
        "a\x80\x80\x80\x80\x80"
        "b");  // continuation bytes, more than any lead has
    inputs.push_back("\xC3\xA9 caf\xC3\xA9 \xF0\x9F\x98\x80 na\xC3\xAFve \xE2\x82\xAC 100");
    for (const std::string& bytes : inputs) {
        const bool whole = isValidUtf8(bytes);
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            for (size_t cut2 = cut; cut2 <= bytes.size(); ++cut2) {
                Utf8Validator v;
                v.feed(std::string_view(bytes).substr(0, cut));
                v.feed(std::string_view(bytes).substr(cut, cut2 - cut));
                v.feed(std::string_view(bytes).substr(cut2));
                ASSERT_EQ(v.valid(), whole) << "cuts " << cut << ", " << cut2;
                Utf8Validator inParts;
                inParts.feedInParts(std::string_view(bytes).substr(0, cut));
                inParts.feed(std::string_view(bytes).substr(cut, cut2 - cut));
                inParts.feedInParts(std::string_view(bytes).substr(cut2));
                ASSERT_EQ(inParts.valid(), whole) << "in parts, cuts " << cut << ", " << cut2;
                ASSERT_EQ(inParts.malformed(), v.malformed()) << cut << ", " << cut2;
            }
        }
    }
}

TEST(TextEncoding, Windows1252HoldsOnlyItsOwnCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"ASCII", "Texas", "Texas"},
        {"Latin-1 and the 0x80-0x9F characters", "\u00E9\u20AC\u0178\u0081", "\xE9\x80\x9F\x81"},
        {"Polish L with stroke", "\u0141ucja", std::nullopt},
        {"Cyrillic", "\u0410", std::nullopt},
        {"CJK", "\u738B", std::nullopt},
        {"emoji", "a\U0001F600", std::nullopt},
        {"C1 control 0x80 has no byte", "\u0080", std::nullopt},
        {"U+009E has no byte (0x9E is z caron)", "\u009E", std::nullopt},
        {"U+009D is the unassigned byte 0x9D", "x\u009D", "x\x9D"},
        {"a lead byte cut off at the end", "ab\xC3", std::nullopt},
        {"a lead byte without its continuation", "\xC3(", std::nullopt},
        {"an overlong form of A", "\xC1\x81", std::nullopt},
    };
    std::string latin1;
    std::string latin1Bytes;
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
        latin1 += static_cast<char>(0xC0 | (c >> 6));
        latin1 += static_cast<char>(0x80 | (c & 0x3F));
        latin1Bytes += static_cast<char>(c);
    }
    EXPECT_EQ(utf8ToWindows1252(latin1), latin1Bytes);
    EXPECT_TRUE(fitsWindows1252(latin1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToWindows1252(c.text), c.bytes);
        EXPECT_EQ(fitsWindows1252(c.text), c.bytes.has_value());
        EXPECT_EQ(encodeFileText(c.text, TextEncoding::Windows1252), c.bytes);
        // UTF-8 holds everything, with or without the mark.
        EXPECT_EQ(encodeFileText(c.text, TextEncoding::Utf8), c.text);
        EXPECT_EQ(encodeFileText(c.text, TextEncoding::Utf8WithBom), "\xEF\xBB\xBF" + c.text);
    }
}

TEST(TextEncoding, Utf16RoundTripsEveryCharacter) {
    const std::string text =
        std::string("A\0", 2) + "\u00E9\u0141\u0410\u03A9\u738B\uFFFD\U0001F600\U0010FFFF";
    const std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide, std::u16string(u"A\0", 2) +
                        u"\u00E9\u0141\u0410\u03A9\u738B\uFFFD\U0001F600\U0010FFFF");
    EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(TextEncoding, WhatIsNoCharacterBecomesTheReplacementCharacterNeverAQuestionMark) {
    EXPECT_EQ(utf16ToUtf8(u"x\xD83Dy"), "x\uFFFDy");  // lone high surrogate
    EXPECT_EQ(utf16ToUtf8(u"x\xDE00"), "x\uFFFD");    // lone low surrogate
    EXPECT_EQ(utf16ToUtf8(u"z\xD83D"), "z\uFFFD");    // high surrogate at the end
    EXPECT_EQ(utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf8ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");
}

// The editor's text out: the same bytes as utf16ToUtf8, each LF, U+2028 and U+2029 written as
// the file's line break (CR LF or LF), into a buffer whose old content (longer or shorter) is
// replaced.
TEST(TextEncoding, Utf16ToUtf8WithLineEnds) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string crLf;
        std::string lf;
    };
    const Case cases[] = {
        {"empty", u"", "", ""},
        {"no break", u"Ada Quell", "Ada Quell", "Ada Quell"},
        {"line feeds", u"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
        {"paragraph and line separators", u"a\u2029b\u2028c", "a\r\nb\r\nc", "a\nb\nc"},
        {"break first, breaks in a row", u"\n\n\u2029x", "\r\n\r\n\r\nx", "\n\n\nx"},
        {"a CR stays a CR", u"a\rb", "a\rb", "a\rb"},
        {"letters of every length beside breaks", u"J\u00FCrgen\n\u20AC 5\n\u2603",
         "J\u00FCrgen\r\n\u20AC 5\r\n\u2603", "J\u00FCrgen\n\u20AC 5\n\u2603"},
        {"surrogate pair before a break", u"\U0001F600\n", "\U0001F600\r\n", "\U0001F600\n"},
        {"unpaired surrogate", u"a\xD83D\nb", "a\uFFFD\r\nb", "a\uFFFD\nb"},
        {"embedded NUL kept", std::u16string(u"a\0\nb", 4), std::string("a\0\r\nb", 5),
         std::string("a\0\nb", 4)},
    };
    for (const std::string& old : {std::string(), std::string(100, 'z')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string out = old;
            utf16ToUtf8WithLineEnds(c.in, out, LineEnds::CrLf);
            EXPECT_EQ(out, c.crLf);
            out = old;
            utf16ToUtf8WithLineEnds(c.in, out, LineEnds::Lf);
            EXPECT_EQ(out, c.lf);
        }
    }
}

// A file's line ends: LF only when it holds an LF without a CR before it and no CR LF at all;
// CR LF for the Windows program's files, for files without a line break and for mixed ones.
// The answer is the same however the bytes are cut into pieces (a CR LF split between two).
TEST(TextEncoding, LineEndsOfAFile) {
    struct Case {
        const char* name;
        std::string bytes;
        LineEnds ends;
        bool sawLineBreak;
    };
    const Case cases[] = {
        {"empty", "", LineEnds::CrLf, false},
        {"no line break", "Karl Linux ++++ Second", LineEnds::CrLf, false},
        {"CR LF", "Ada Quell\r\nDallas\r\n++++\r\nTobin", LineEnds::CrLf, true},
        {"LF", "Karl Linux\nwritten with vim\nline3\n++++\nSecond Person\nmore notes\n",
         LineEnds::Lf, true},
        {"one LF at the start", "\nx", LineEnds::Lf, true},
        {"one LF at the end", "x\n", LineEnds::Lf, true},
        {"CR LF first, then LF", "a\r\nb\nc", LineEnds::CrLf, true},
        {"LF first, then CR LF", "a\nb\r\nc", LineEnds::CrLf, true},
        {"LF, then CR LF at the very end", "a\nb\r\n", LineEnds::CrLf, true},
        {"lone CRs are no LF file", "a\rb\rc", LineEnds::CrLf, false},
        {"lone CRs beside LFs", "a\rb\nc\r", LineEnds::Lf, true},
        {"CR CR LF holds a CR LF", "a\nb\r\r\nc", LineEnds::CrLf, true},
        {"LF CR is no CR LF", "a\n\rb", LineEnds::Lf, true},
        {"Windows-1252 bytes", "K\xF6hler\nZ\xFCrich", LineEnds::Lf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectLineEnds(c.bytes), c.ends);
        for (size_t piece = 1; piece <= 3; ++piece) {
            LineEndScanner scanner;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                scanner.feed(std::string_view(c.bytes).substr(at, piece));
            }
            EXPECT_EQ(scanner.lineEnds(), c.ends) << "pieces of " << piece;
            EXPECT_EQ(scanner.sawLineBreak(), c.sawLineBreak) << "pieces of " << piece;
        }
    }
}

// A character beyond ASCII at every offset of a long ASCII run: the check, the conversion to
// Windows-1252 and the folding see it wherever the run is measured sixteen or eight bytes at
// a time or byte by byte.
// A large text of LF breaks is searched for a CR LF in parts at once: one CR LF decides
// wherever it stands, across the edge of two parts too, and lone CRs at the parts' edges do
// not.
TEST(TextEncoding, LineEndsOfALargeTextSearchedInParts) {
    std::string text;
    while (text.size() < (20u << 20)) {
        text += "Karl Linux\nwritten with vim\n++++\n";
    }
    const size_t size = text.size();
    // The search begins after the first LF (a lone one: the text's breaks are LF so far).
    const size_t from = text.find('\n') + 1;
    std::vector<size_t> places = {from, size - 2};
    for (size_t parts = 2; parts <= 8; ++parts) {
        for (size_t p = 1; p < parts; ++p) {
            for (const size_t shift : {size_t{0}, size_t{1}, size_t{2}}) {
                places.push_back(from + (size - from) / parts * p - shift);
            }
        }
    }
    EXPECT_EQ(detectLineEnds(text), LineEnds::Lf);
    for (const size_t at : places) {
        SCOPED_TRACE(at);
        std::string withCr = text;
        withCr[at] = '\r';
        withCr[at + 1] = 'x';
        EXPECT_EQ(detectLineEnds(withCr), LineEnds::Lf) << "a lone CR";
        withCr[at + 1] = '\n';
        EXPECT_EQ(detectLineEnds(withCr), LineEnds::CrLf) << "a CR LF";
        LineEndScanner scanner;
        scanner.feed(std::string_view(withCr).substr(0, at + 1));
        scanner.feed(std::string_view(withCr).substr(at + 1));
        EXPECT_EQ(scanner.lineEnds(), LineEnds::CrLf) << "a CR LF across two pieces";
    }
}

TEST(TextEncoding, LongAsciiRunsEndAtTheirFirstOtherCharacter) {
    const struct {
        std::string character;
        std::optional<std::string> byte;
    } others[] = {{"\u00FC", "\xFC"}, {"\u20AC", "\x80"}, {"\u0141", std::nullopt}};
    for (const auto& other : others) {
        for (size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(testing::Message() << other.character << " at " << at);
            const std::string text = std::string(at, 'A') + other.character + std::string(33, 'b');
            EXPECT_EQ(fitsWindows1252(text), other.byte.has_value());
            const std::optional<std::string> bytes = utf8ToWindows1252(text);
            if (other.byte) {
                EXPECT_EQ(bytes, std::string(at, 'A') + *other.byte + std::string(33, 'b'));
            } else {
                EXPECT_FALSE(bytes.has_value());
            }
            EXPECT_EQ(windows1252ToUtf8(std::string(at, 'A') + "\xFC" + std::string(33, 'b')),
                      std::string(at, 'A') + "\u00FC" + std::string(33, 'b'));
        }
    }
}

// Long texts take the eight-at-a-time path: a special character at every offset of a run of
// plain ones still converts exactly as one character alone does.
TEST(TextEncoding, LongTextsConvertCharacterByCharacter) {
    const std::u16string specials[] = {
        u"\n",     u"\u00FC",     u"\u20AC", u"\u2029",
        u"\u2603", u"\U0001F600", u"\r",     std::u16string(1, u'\0')};
    for (const std::u16string& special : specials) {
        for (size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(testing::Message()
                         << "special " << static_cast<int>(special[0]) << " at " << at);
            const std::u16string text =
                std::u16string(at, u'a') + special + std::u16string(19, u'b') + special;
            const std::string one = utf16ToUtf8(special);
            const bool isBreak = special == u"\n" || special == u"\u2029";
            const std::string broken = isBreak ? std::string("\r\n") : one;
            EXPECT_EQ(utf16ToUtf8(text), std::string(at, 'a') + one + std::string(19, 'b') + one);
            std::string out;
            utf16ToUtf8WithLineEnds(text, out, LineEnds::CrLf);
            EXPECT_EQ(out, std::string(at, 'a') + broken + std::string(19, 'b') + broken);
            const std::string lf = isBreak ? std::string("\n") : one;
            utf16ToUtf8WithLineEnds(text, out, LineEnds::Lf);
            EXPECT_EQ(out, std::string(at, 'a') + lf + std::string(19, 'b') + lf);
        }
    }
}

// A text of many megabytes is checked in parts at once: a character that does not fit is found
// wherever it stands, at a part's first byte too, and characters across the parts' edges fit.
TEST(TextEncoding, ALargeTextIsCheckedForWindows1252InParts) {
    const size_t size = 20u << 20;
    const std::string base(size, 'a');
    // Where the parts begin for one to eight parts, and a little around those places.
    std::vector<size_t> places = {0, size - 2};
    for (size_t parts = 2; parts <= 8; ++parts) {
        for (size_t p = 1; p < parts; ++p) {
            for (const size_t shift : {size_t{0}, size_t{1}, size_t{2}}) {
                places.push_back(size / parts * p - shift);
            }
        }
    }
    for (const size_t at : places) {
        SCOPED_TRACE(at);
        std::string text = base;
        text.replace(at, 2, "\u00FC");  // two bytes that fit
        EXPECT_TRUE(fitsWindows1252(text));
        text.replace(at, 2, "\u0141");  // two bytes that do not
        EXPECT_FALSE(fitsWindows1252(text));
    }
    std::string euros;
    while (euros.size() + 3 <= size) {
        euros += "\u20AC";
    }
    EXPECT_TRUE(fitsWindows1252(euros));
    euros.back() = 'x';  // the last character cut short: no text
    EXPECT_FALSE(fitsWindows1252(euros));
}

// Many megabytes are validated in parts at once: a flaw is found wherever it stands, at a part's
// first or last byte too, and characters across the parts' edges are well-formed.
TEST(TextEncoding, ALargeBufferIsValidatedAsUtf8InParts) {
    const size_t size = 20u << 20;
    std::vector<size_t> places = {0, size - 4};
    for (size_t parts = 2; parts <= 8; ++parts) {
        for (size_t p = 1; p < parts; ++p) {
            for (const size_t shift : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
                places.push_back(size / parts * p - shift);
            }
        }
    }
    struct Insert {
        const char* name;
        const char* bytes;  // four bytes
        bool valid;
    };
    const Insert inserts[] = {
        {"one four-byte character", "\xF0\x9F\x98\x80", true},
        {"two two-byte characters", "\xC3\xA9\xC3\xA9", true},
        {"cut short", "\xF0\x9F\x98!", false},
        {"continuation bytes without a lead byte", "!\x80\x80!", false},
        {"a surrogate", "\xED\xA0\x80!", false},
        {"an overlong form", "!\xC0\xAF!", false},
    };
    std::string bytes(size, 'a');
    for (const size_t at : places) {
        SCOPED_TRACE(at);
        for (const Insert& in : inserts) {
            SCOPED_TRACE(in.name);
            bytes.replace(at, 4, in.bytes, 4);
            EXPECT_EQ(isValidUtf8(bytes), in.valid);
            // Fed in two large pieces, the second beginning inside the inserted bytes.
            Utf8Validator v;
            v.feedInParts(std::string_view(bytes).substr(0, at + 2));
            v.feedInParts(std::string_view(bytes).substr(at + 2));
            EXPECT_EQ(v.valid(), in.valid) << "fed in two pieces";
            bytes.replace(at, 4, "aaaa");
        }
    }
    std::string smileys;
    while (smileys.size() + 4 <= size) {
        smileys += "\U0001F600";
    }
    EXPECT_TRUE(isValidUtf8(smileys));
    smileys.pop_back();  // the last character cut short
    EXPECT_FALSE(isValidUtf8(smileys));
}

// Pieces of text that the checks tell apart: ASCII, two-byte characters the code page holds
// (as they are, and the C1 controls it keeps), two-byte ones it does not, longer characters,
// and bytes that are no UTF-8 (a stray continuation, a lead cut off, an overlong form, a
// surrogate).
const std::vector<std::string> kCheckPieces = {
    "a", "Tel. +24 ", "é",  "ÿ", " ",  "", "", "", "",     "Ł",   "߿",
    "€", "—",         "王", "😀", "", "Ã",  "Â",  "À¯", "í ", "â"};

// The checks as a character at a time makes them: UTF-8 fed a byte at a time, and the
// conversion to Windows-1252.
bool validByteByByte(std::string_view bytes) {
    Utf8Validator v;
    for (const char b : bytes) {
        v.feed(std::string_view(&b, 1));
    }
    return v.valid();
}
bool convertsToWindows1252(std::string_view text) {
    return utf8ToWindows1252(text).has_value();
}

// Texts of random pieces, so that every kind of byte falls at every place of sixteen bytes
// checked at once, and the checks in parts cut at random places.
TEST(TextEncoding, ChecksSixteenBytesAtATimeAndInPartsAgreeWithACharacterAtATime) {
    std::mt19937 random(1252);
    for (int t = 0; t < 1500; ++t) {
        std::string text;
        const std::size_t length = random() % 90;
        // Mostly Latin-1 letters among ASCII, as in the files, now and then anything else.
        while (text.size() < length) {
            const std::size_t k = random() % 8 < 6 ? random() % 5 : random() % kCheckPieces.size();
            text += kCheckPieces[k];
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        const bool valid = validByteByByte(text);
        const bool fits = convertsToWindows1252(text);
        ASSERT_EQ(isValidUtf8(text), valid);
        ASSERT_EQ(fitsWindows1252(text), fits);
        for (int k = 0; k < 3; ++k) {
            std::vector<std::size_t> cuts(1 + random() % 4);
            for (std::size_t& c : cuts) {
                c = random() % (text.size() + 1);
            }
            std::sort(cuts.begin(), cuts.end());
            ASSERT_EQ(isValidUtf8InParts(text, cuts), valid) << ::testing::PrintToString(cuts);
            ASSERT_EQ(fitsWindows1252InParts(text, cuts), fits) << ::testing::PrintToString(cuts);
        }
    }
}

// Characters of every length and bytes that are no UTF-8 on either side of every place a part
// may begin (parts of a few bytes too): the checks in parts give what the whole checks give.
TEST(TextEncoding, ChecksInPartsCutAnywhereGiveTheWholeCheck) {
    for (const std::string& piece : kCheckPieces) {
        for (const std::string& other : {std::string("é"), std::string("€")}) {
            const std::string text = "Ada " + other + piece + other + " Quell" + piece + "ü";
            SCOPED_TRACE(::testing::PrintToString(text));
            const bool valid = validByteByByte(text);
            const bool fits = convertsToWindows1252(text);
            for (std::size_t a = 0; a <= text.size(); ++a) {
                for (std::size_t b = a; b <= std::min(text.size(), a + 6); ++b) {
                    const std::vector<std::size_t> cuts = {a, b};
                    ASSERT_EQ(isValidUtf8InParts(text, cuts), valid) << a << " " << b;
                    ASSERT_EQ(fitsWindows1252InParts(text, cuts), fits) << a << " " << b;
                }
            }
        }
    }
}

TEST(TextEncoding, CutsNeverSplitACharacter) {
    const std::string text = "a\u00E9\u738B\U0001F600";  // 1 + 2 + 3 + 4 bytes
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t max = 0; max < std::size(expected); ++max) {
        EXPECT_EQ(utf8CutPoint(text, max), expected[max]) << "at most " << max << " bytes";
    }
    // UTF-16 units: 1 + 1 + 1 + 2.
    const size_t byUnits[] = {0, 1, 3, 6, 6, 10, 10};
    for (size_t units = 0; units < std::size(byUnits); ++units) {
        EXPECT_EQ(utf8PrefixForUtf16Units(text, units), byUnits[units])
            << "at most " << units << " units";
    }
    const std::u16string wide = u"ab\U0001F600c";
    const size_t unitCuts[] = {0, 1, 2, 2, 4, 5, 5};
    for (size_t units = 0; units < std::size(unitCuts); ++units) {
        EXPECT_EQ(utf16CutPoint(wide, units), unitCuts[units]) << "at most " << units;
    }
}

// The count of high bytes that sizes the conversion to UTF-8: runs of every length around the
// sixteen-byte steps and around the point where the per-byte sums are added up (255 steps),
// where a sum kept too long would wrap and undercount.
TEST(TextEncoding, HighBytesAreCountedAtEveryLength) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {{"empty", ""}, {"ASCII only", std::string(100, 'a')}};
    for (const size_t n : {1, 15, 16, 17, 31, 4079, 4080, 4081, 4096, 8160, 8161, 20000}) {
        cases.push_back({"all high", std::string(n, '\xFC')});
    }
    std::string mixed;
    for (int i = 0; i < 9000; ++i) {
        mixed.push_back(static_cast<char>(i % 3 == 0 ? 0x80 + i % 128 : 'a' + i % 26));
    }
    cases.push_back({"every third high", mixed});
    cases.push_back({"high after an odd start", "x" + std::string(5000, '\x80')});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.bytes.size() << " bytes");
        size_t expected = 0;
        for (const char b : c.bytes) {
            expected += static_cast<unsigned char>(b) >= 0x80 ? 1 : 0;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(utf8::highByteCount(p, p + c.bytes.size()), expected);
        // The conversion sized by it: every high byte becomes its two or three bytes.
        std::string utf8;
        for (const char b : c.bytes) {
            utf8 += windows1252ToUtf8(std::string(1, b));
        }
        EXPECT_EQ(windows1252ToUtf8(c.bytes), utf8);
    }
}

// Windows-1252 bytes of many kinds mixed, from a fixed sequence: mostly ASCII in runs of every
// length, the letters U+00C0-U+00FF (two bytes from 0xC3), U+00A0-U+00BF (from 0xC2), and the
// bytes 0x80-0x9F that stand for characters of two and three bytes (the euro, S caron, the
// unassigned 0x81 as U+0081).
std::string mixedWindows1252(size_t size, std::uint32_t seed) {
    std::string bytes;
    std::uint32_t x = seed;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t pick = (x >> 16) & 0xFF;
        if (pick < 150) {
            bytes.append(pick % 21, static_cast<char>('a' + pick % 26));  // a run, maybe empty
        } else {
            const unsigned char high[] = {0xE9, 0xFC, 0xC0, 0xFF, 0xA0, 0xBF, 0xB0,
                                          0x80, 0x8A, 0x9E, 0x81, 0x9D, 0x96, 0xDF};
            bytes.push_back(static_cast<char>(high[pick % sizeof high]));
        }
    }
    bytes.resize(size);
    return bytes;
}

// The conversion writes by pointer, sixteen bytes at a time where it can: at every alignment of
// a text of mixed characters it gives the text's own Windows-1252 bytes, never writes beyond
// the room the text's length gives, and stops at a character the code page cannot hold.
TEST(TextEncoding, WritingAsWindows1252MatchesTheCodePageAtEveryAlignment) {
    constexpr size_t kGuard = 32;
    // Converts `text` into room of exactly its length followed by guard bytes, which must stay.
    auto convert = [](const std::string& text, Windows1252Written& written) {
        std::vector<char> room(text.size() + kGuard, '\x5A');
        written = writeUtf8AsWindows1252(text, room.data());
        for (size_t i = text.size(); i < room.size(); ++i) {
            EXPECT_EQ(room[i], '\x5A') << "written beyond the room, at " << i;
        }
        return std::string(room.data(), static_cast<size_t>(written.end - room.data()));
    };
    const std::string notHeld[] = {"\u0141", "\U0001F600", "\u2603", "\xC3(", "\x80", "\xE2\x82"};
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const std::string mixed = mixedWindows1252(300, seed);
        for (size_t shift = 0; shift < 32; ++shift) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", shifted by " << shift);
            const std::string bytes = std::string(shift, 'x') + mixed;
            const std::string text = windows1252ToUtf8(bytes);
            Windows1252Written written{};
            EXPECT_EQ(convert(text, written), bytes);
            EXPECT_TRUE(written.fits);
            std::string appended = "kept ";
            EXPECT_TRUE(appendUtf8AsWindows1252(appended, text));
            EXPECT_EQ(appended, "kept " + bytes);
            // A character the code page lacks after the first `cut` bytes: all before it is
            // converted, and the conversion says it stopped.
            for (const size_t cut : {size_t{0}, shift, shift + 17, bytes.size() / 2}) {
                const std::string before = windows1252ToUtf8(bytes.substr(0, cut));
                for (const std::string& other : notHeld) {
                    SCOPED_TRACE(testing::Message() << "not held after " << cut);
                    const std::string stopped =
                        convert(before + other + windows1252ToUtf8(bytes.substr(cut)), written);
                    EXPECT_FALSE(written.fits);
                    EXPECT_EQ(stopped, bytes.substr(0, cut));
                }
            }
        }
    }
    // Plain ASCII of every length up to three blocks, alone (written exactly in place) and
    // after a character of two or three bytes, and mixed text ending in runs of every length.
    for (size_t length = 0; length <= 48; ++length) {
        SCOPED_TRACE(testing::Message() << "ASCII run of " << length);
        const std::string run(length, 'q');
        for (const std::string& bytes :
             {run, "\xE9" + run, "\x80" + run, mixedWindows1252(77, 9) + run}) {
            Windows1252Written written{};
            EXPECT_EQ(convert(windows1252ToUtf8(bytes), written), bytes);
            EXPECT_TRUE(written.fits);
        }
    }
}

}  // namespace
}  // namespace tw
