/*
 * Tests foldCase from three sides: which texts become equal under each encoding, whether long
 * input is folded completely and exactly, and what happens to bytes that form no character. The
 * first test compares two folded texts with each other and so leaves the folded form open; the
 * other two compare with exact expected bytes.
 */
#include "common/case_folding.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(CaseFolding, TwoTextsFoldAlikeOnlyWhereTheFileEncodingsFoldingSays) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool sameInUtf8;
        bool sameInWindows1252;
    };
    const Case cases[] = {
        {"ASCII", "Ada QUELL", "ada quell", true, true},
        {"Latin-1 capitals", "\u00C9COLE \u00D6", "\u00E9cole \u00F6", true, true},
        {"S, OE, Z caron and Y diaeresis", "\u0160\u0152\u017D\u0178", "\u0161\u0153\u017E\u00FF",
         true, true},
        {"multiplication and division signs", "\u00D7", "\u00F7", false, false},
        {"Polish", "\u0141UCJA D\u0104BROWSKA", "\u0142ucja d\u0105browska", true, false},
        {"Cyrillic", "\u0410\u041B\u0415\u041A\u0421\u0415\u0419",
         "\u0430\u043B\u0435\u043A\u0441\u0435\u0439", true, false},
        {"Greek without accents", "\u0391\u0398\u0397\u039D\u0391",
         "\u03B1\u03B8\u03B7\u03BD\u03B1", true, false},
        {"Greek: an accent is no letter case", "\u0391\u0398\u0397\u039D\u0391",
         "\u0391\u03B8\u03AE\u03BD\u03B1", false, false},
        {"Greek with the accent", "\u0391\u0398\u0389\u039D\u0391",
         "\u0391\u03B8\u03AE\u03BD\u03B1", true, false},
        {"final sigma", "\u03A3", "\u03C2", true, false},
        {"micro sign and mu", "\u00B5", "\u03BC", true, false},
        {"Kelvin sign", "\u212A", "k", true, false},
        {"simple folding keeps sharp s", "STRA\u00DFE", "strasse", false, false},
        {"capital sharp s", "\u1E9E", "\u00DF", true, false},
        {"CJK has no case", "\u738B", "\u738B", true, true},
        {"emoji has no case", "\U0001F600", "\U0001F600", true, true},
        {"Deseret capitals beyond the BMP", "\U00010400", "\U00010428", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldCase(c.a, TextEncoding::Utf8) == foldCase(c.b, TextEncoding::Utf8),
                  c.sameInUtf8);
        // Only one side carries the byte order mark encoding, so the two UTF-8 variants must fold
        // to the same bytes.
        EXPECT_EQ(foldCase(c.a, TextEncoding::Utf8WithBom) == foldCase(c.b, TextEncoding::Utf8),
                  c.sameInUtf8);
        EXPECT_EQ(
            foldCase(c.a, TextEncoding::Windows1252) == foldCase(c.b, TextEncoding::Windows1252),
            c.sameInWindows1252);
    }
}

TEST(CaseFolding, LongTextsFoldCharacterByCharacter) {
    // Every ASCII character at every offset of a run long enough for the word-at-a-time path,
    // and characters whose folded form is a byte longer (U+023A folds to U+2C65) many times
    // over, so the room grows.
    std::string ascii;
    std::string asciiFolded;
    for (int c = 1; c < 0x80; ++c) {
        ascii.push_back(static_cast<char>(c));
        // The small ASCII letters lie 32 above the capitals: 'A' is 65 and 'a' is 97.
        asciiFolded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    // Pads of 0 to 8 bytes put the run at every position within an eight-byte word. The two-byte
    // character in the middle shifts the second run once more, to 129 bytes after the first.
    for (size_t at = 0; at < 9; ++at) {
        const std::string pad(at, 'Q');
        const std::string padFolded(at, 'q');
        for (const TextEncoding e : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
            EXPECT_EQ(foldCase(pad + ascii + "\u00C9" + ascii, e),
                      padFolded + asciiFolded + "\u00E9" + asciiFolded);
        }
    }
    std::string growing;
    std::string grown;
    for (int i = 0; i < 300; ++i) {
        growing += "\u023AA";
        grown += "\u2C65a";
    }
    growing += std::string(100, 'B');
    grown += std::string(100, 'b');
    EXPECT_EQ(foldCase(growing, TextEncoding::Utf8), grown);
}

TEST(CaseFolding, BytesThatAreNoTextStayAsTheyAre) {
    // 0xFF occurs nowhere in UTF-8, and E2 82 is a three-byte character cut short at the end. The
    // literal is split because B is a hex digit and would otherwise join the \xFF escape.
    EXPECT_EQ(foldCase("A\xFF"
                       "B\xE2\x82",
                       TextEncoding::Utf8),
              "a\xFF"
              "b\xE2\x82");
    EXPECT_EQ(foldCase(std::string("A\0B", 3), TextEncoding::Windows1252), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tw
