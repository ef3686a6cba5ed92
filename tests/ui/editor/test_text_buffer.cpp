#include "ui/editor/text_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "common/cp1252.h"
#include "common/text_encoding.h"
#include "common/utf8.h"

namespace tw::ui {
namespace {

// True when block `k` is held as UTF-16: only a block held as bytes is converted into the
// scratch string that block() is given.
bool heldAsUtf16(const TextBuffer& b, int k) {
    std::u16string scratch;
    return b.block(k, scratch).data() != scratch.data();
}

std::u16string wholeText(const TextBuffer& b) {
    return b.slice(0, b.length());
}

// The line starts of `text` worked out the plain way.
std::vector<int> lineStartsOf(const std::u16string& text) {
    std::vector<int> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            starts.push_back(static_cast<int>(i) + 1);
        }
    }
    return starts;
}

void expectLines(const TextBuffer& b, const std::u16string& text) {
    const std::vector<int> starts = lineStartsOf(text);
    ASSERT_EQ(b.lineCount(), static_cast<int>(starts.size()));
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(b.lineStart(static_cast<int>(i)), starts[i]) << "line " << i;
    }
    for (int pos = 0; pos <= static_cast<int>(text.size()); ++pos) {
        const int line = b.lineOf(pos);
        EXPECT_LE(b.lineStart(line), pos);
        EXPECT_GE(b.lineEnd(line), pos) << "position " << pos;
    }
}

// Written back, each break is CR LF, or LF for a file of LF line ends, in narrow (Windows-1252)
// blocks and in wide (UTF-16) ones alike.
TEST(TextBuffer, TakesEveryLineBreakFormAsOneBreakAndGivesTheFilesLineEnds) {
    struct Case {
        std::string in;
        std::u16string shown;
        std::string crLf;
        std::string lf;
    };
    const Case cases[] = {
        {"", u"", "", ""},
        {"one\r\ntwo\rthree\nfour", u"one\ntwo\nthree\nfour", "one\r\ntwo\r\nthree\r\nfour",
         "one\ntwo\nthree\nfour"},
        {"\r\n\r\n", u"\n\n", "\r\n\r\n", "\n\n"},
        {"\n\r", u"\n\n", "\r\n\r\n", "\n\n"},
        {"a\r", u"a\n", "a\r\n", "a\n"},
        // the same after a character with no Windows-1252 byte, in a block held as UTF-16
        {"\u738B\r\none\rtwo\nthree\r", u"\u738B\none\ntwo\nthree\n",
         "\u738B\r\none\r\ntwo\r\nthree\r\n", "\u738B\none\ntwo\nthree\n"},
        {"caf\u00E9 \u20AC \u00A0 \u0081 \u738B\U0001F600",
         u"caf\u00E9 \u20AC \u00A0 \u0081 \u738B\U0001F600",
         "caf\u00E9 \u20AC \u00A0 \u0081 \u738B\U0001F600",
         "caf\u00E9 \u20AC \u00A0 \u0081 \u738B\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TextBuffer b;
        b.assignUtf8(c.in);
        EXPECT_EQ(wholeText(b), c.shown);
        expectLines(b, c.shown);
        std::string out = "old content that must go";
        b.writeUtf8(out);
        EXPECT_EQ(out, c.crLf);
        out = "old content that must go";
        b.writeUtf8(out, LineEnds::CrLf);
        EXPECT_EQ(out, c.crLf);
        out = "old content that must go";
        b.writeUtf8(out, LineEnds::Lf);
        EXPECT_EQ(out, c.lf);
    }
}

TEST(TextBuffer, EveryCharacterComesBack) {
    // Every character of the first 0x3000 code points but CR and LF, surrogates left out, and
    // a few beyond the BMP.
    std::u16string wide;
    for (char16_t c = 0; c < 0x3000; ++c) {
        if (c != u'\r' && c != u'\n') {
            wide.push_back(c);
        }
    }
    wide += u"\U0001F600\U00010400\U0010FFFF";
    const std::string all = utf16ToUtf8(wide);
    TextBuffer b;
    b.assignUtf8(all);
    EXPECT_EQ(wholeText(b), wide);
    std::string out;
    b.writeUtf8(out);
    EXPECT_EQ(out, all);
}

// A block held as bytes is written sixteen bytes at a time: a line break or a character beyond
// ASCII at every offset of a long line, alone and next to another, comes out as its own UTF-8,
// and so does every character a byte stands for, in a run of them.
TEST(TextBuffer, BytesComeOutAsUtf8WhereverTheyStand) {
    const char* const specials[] = {"\n",     "\u00E9",   "\u20AC",      "\u0081",
                                    "\u00FF", "\n\u0178", "\u2122\u2122"};
    for (const char* special : specials) {
        for (size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(testing::Message() << special << " at " << at);
            const std::string text =
                std::string(at, 'a') + special + std::string(37, 'b') + special + "c";
            TextBuffer b;
            b.assignUtf8(text);
            ASSERT_FALSE(heldAsUtf16(b, 0));
            std::string expected;
            for (const char c : text) {
                expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
            std::string out;
            b.writeUtf8(out);
            EXPECT_EQ(out, expected);
        }
    }
    std::u16string everyByte;
    for (int round = 0; round < 3; ++round) {
        for (int c = 1; c < 0x100; ++c) {
            everyByte.push_back(windows1252Char(static_cast<unsigned char>(c)));
        }
    }
    std::string utf8 = utf16ToUtf8(everyByte);
    TextBuffer b;
    b.assignUtf8(utf8);
    ASSERT_FALSE(heldAsUtf16(b, 0));
    std::string out;
    b.writeUtf8(out);
    std::string expected;
    for (const char c : utf8) {
        // No CR stands before an LF here: each is a break of its own.
        expected += c == '\n' || c == '\r' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(out, expected);
}

TEST(TextBuffer, APairSplitBetweenBlocksIsStillOneCharacter) {
    // Blocks of two characters: the pair below ends up split between two blocks.
    TextBuffer b(2);
    b.assignUtf8("");
    b.replace(0, 0, u"xa\u4E2D\U0001F600b");
    ASSERT_EQ(b.blockCount(), 3);
    std::u16string scratch;
    ASSERT_EQ(b.block(1, scratch), u"\u4E2D\xD83D");
    std::string out;
    b.writeUtf8(out);
    EXPECT_EQ(out, "xa\u4E2D\U0001F600b");
    EXPECT_EQ(out, utf16ToUtf8(b.slice(0, b.length())));
    // Any piece of the text holds what stands there, the pair whole where both halves are in it,
    // across the blocks.
    struct Piece {
        int from;
        int to;
        std::u16string text;
    };
    const Piece pieces[] = {
        {3, 5, u"\U0001F600"},
        {2, 6, u"\u4E2D\U0001F600b"},
        {1, 5, u"a\u4E2D\U0001F600"},
        {1, 4, u"a\u4E2D\xD83D"},
        {4, 6,
         u"\xDE00"
         u"b"},
    };
    for (const Piece& p : pieces) {
        EXPECT_EQ(b.slice(p.from, p.to), p.text) << p.from << ".." << p.to;
    }
    // A surrogate left alone is no character: the replacement character, never a "?".
    b.replace(4, 5, u"");
    b.writeUtf8(out);
    EXPECT_EQ(out, "xa\u4E2D\uFFFDb");
}

// The text's UTF-8 worked out the plain way: a pair is one character, a surrogate alone is
// U+FFFD, a break is CR LF (or LF).
std::string plainUtf8(const std::u16string& text, LineEnds ends = LineEnds::CrLf) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'\n') {
            out += ends == LineEnds::Lf ? "\n" : "\r\n";
        } else if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] < 0xE000) {
            utf8::appendUtf8(out,
                             0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            utf8::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? char32_t{0xFFFD} : char32_t{u});
        }
    }
    return out;
}

// A text of many blocks is written in slices on several threads: blocks of bytes and of UTF-16
// mixed, pairs across block ends and surrogates alone at a slice's edge come out as the text,
// in order.
TEST(TextBuffer, ATextOfManyBlocksIsWrittenWholeAndInOrder) {
    std::mt19937 random(17);
    const char* const pieces[] = {"a",      "bc",     "\n",         "\u00E9",
                                  "\u20AC", "\u4E2D", "\U0001F600", "xyz "};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string utf8;
        for (int i = 0; i < 900; ++i) {
            // Characters beyond Windows-1252 now and then, so blocks of both kinds follow each
            // other.
            const size_t narrowPieces[] = {0, 1, 2, 3, 4, 7};
            const size_t k = random() % 6 == 0 ? 5 + random() % 2 : narrowPieces[random() % 6];
            utf8 += pieces[k];
        }
        TextBuffer b(3);
        b.assignUtf8(utf8);
        // Pairs typed here and there (an edit may leave one split between two blocks) and
        // surrogates alone (a high one may end a block before bytes).
        for (int i = 0; i < 60; ++i) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(b.length() + 1));
            b.replace(at, at, i % 5 == 0 ? u"\xD83D" : i % 5 == 1 ? u"\xDE00" : u"\U0001F600");
        }
        int wide = 0;
        for (int k = 0; k < b.blockCount(); ++k) {
            wide += heldAsUtf16(b, k) ? 1 : 0;
        }
        ASSERT_GT(wide, 0);
        ASSERT_LT(wide, b.blockCount());
        std::string out = "left over";
        b.writeUtf8(out);
        EXPECT_EQ(out, plainUtf8(wholeText(b)));
    }
    // Every block's end splits a pair: no slice may start between its halves.
    TextBuffer b(2);
    std::u16string pairs = u"x";
    for (int i = 0; i < 300; ++i) {
        pairs += i % 50 == 49 ? u"\n" : u"\U0001F600";
    }
    b.replace(0, 0, pairs);
    std::u16string scratch;
    ASSERT_EQ(b.block(1, scratch), u"\xDE00\xD83D");
    std::string out;
    b.writeUtf8(out);
    EXPECT_EQ(out, plainUtf8(pairs));
}

// The text written into a fresh buffer is the text written into a string, byte for byte and of
// the same length, for either line ends: empty, blocks of bytes with breaks and high bytes,
// blocks of UTF-16 with pairs split between blocks and surrogates alone, and a text of many
// blocks of both kinds written in slices on several threads.
TEST(TextBuffer, TheBufferFormIsTheStringForm) {
    std::mt19937 random(29);
    std::string mixed;
    const char* const pieces[] = {"a", "\n", "\u00E9", "\u20AC", "\u4E2D", "\U0001F600", "xyz "};
    for (int i = 0; i < 2000; ++i) {
        mixed += pieces[random() % std::size(pieces)];
    }
    struct Case {
        const char* name;
        int blockLength;
        std::string utf8;
        std::u16string typed;  // inserted after the assignment, in the middle
    };
    const Case cases[] = {
        {"empty", kBlockLength, "", u""},
        {"bytes", 5, "one\r\ntwo\rthree\ncaf\u00E9 \u20AC\u0081\u00FF\n\n", u""},
        {"pairs across blocks", 2, "x", u"a\U0001F600\n\U0001F600b\xD83D\n\xDE00\U00010400"},
        {"many blocks", 3, mixed, u"\U0001F600\xD83D"},
        {"one large block", kBlockLength, std::string(100000, 'q') + "\r\n\u00E9", u"\u738B"},
    };
    for (const Case& c : cases) {
        TextBuffer b(c.blockLength);
        b.assignUtf8(c.utf8);
        b.replace(b.length() / 2, b.length() / 2, c.typed);
        for (const LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
            SCOPED_TRACE(testing::Message() << c.name << (ends == LineEnds::Lf ? " LF" : " CR LF"));
            const std::string expected = plainUtf8(wholeText(b), ends);
            const ByteBuffer buffer = b.utf8Buffer(ends);
            EXPECT_EQ(buffer.size(), expected.size());
            EXPECT_EQ(buffer.view(), expected);
            std::string written = "left over";
            b.writeUtf8(written, ends);
            EXPECT_EQ(buffer.view(), written);
        }
    }
}

// The string written into is made exactly the text's length, whatever room it had: empty, a
// little too small, larger.
TEST(TextBuffer, TheWrittenTextIsExactlyItsLengthWhateverTheStringHeldBefore) {
    std::string reused;
    for (size_t length = 0; length < 200; ++length) {
        SCOPED_TRACE(length);
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += i % 9 == 8 ? "\n" : i % 5 == 4 ? "\u00E9" : "a";
        }
        TextBuffer b;
        b.assignUtf8(text);
        std::string expected;
        for (const char c : text) {
            expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        std::string fresh;
        b.writeUtf8(fresh);
        EXPECT_EQ(fresh, expected);
        b.writeUtf8(reused);
        EXPECT_EQ(reused, expected);
        std::string larger(3 * expected.size() + 40, 'z');
        b.writeUtf8(larger);
        EXPECT_EQ(larger, expected);
    }
}

TEST(TextBuffer, AssignNeverSplitsAPairBetweenBlocks) {
    TextBuffer b(3);
    b.assignUtf8("ab\U0001F600c\U0001F600");
    ASSERT_EQ(b.blockCount(), 3);
    std::u16string scratch;
    EXPECT_EQ(b.block(0, scratch), u"ab");
    EXPECT_EQ(b.block(1, scratch), u"\U0001F600c");
    EXPECT_EQ(b.block(2, scratch), u"\U0001F600");
}

class TextBufferEdits : public ::testing::TestWithParam<int> {};

// With blocks of 1, 3 and 7 characters edits split, join and empty blocks all the time.
TEST_P(TextBufferEdits, KeepTextAndLinesAsAPlainStringWould) {
    std::mt19937 random(7);
    TextBuffer b(GetParam());
    b.assignUtf8("first line\r\nsecond\r\n\r\nfourth line here\r\nlast");
    std::u16string model = u"first line\nsecond\n\nfourth line here\nlast";
    const std::u16string pieces[] = {u"",
                                     u"x",
                                     u"\n",
                                     u"ab\ncd",
                                     u"\n\n",
                                     u"long text",
                                     u"a much longer piece of text\nover two lines"};
    for (int step = 0; step < 400; ++step) {
        const int length = static_cast<int>(model.size());
        const int from = static_cast<int>(random() % static_cast<unsigned>(length + 1));
        const int to = from + static_cast<int>(
                                  random() % static_cast<unsigned>(std::min(length - from, 6) + 1));
        const std::u16string& text = pieces[random() % std::size(pieces)];
        b.replace(from, to, text);
        model.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text);
        ASSERT_EQ(wholeText(b), model) << "step " << step;
        expectLines(b, model);
        if (HasFailure()) {
            FAIL() << "step " << step;
        }
    }
    std::string out;
    b.writeUtf8(out);
    std::string expected;
    for (const char16_t c : model) {
        if (c == u'\n') {
            expected += "\r\n";
        } else {
            expected.push_back(static_cast<char>(c));
        }
    }
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(BlockLengths, TextBufferEdits, ::testing::Values(1, 3, 7, kBlockLength));

TEST(TextBuffer, ALargeInsertionFillsBlocks) {
    TextBuffer b;
    b.assignUtf8("end");
    const std::u16string big(200000, u'q');
    b.replace(0, 0, big);
    b.replace(100000, 100000, u"\n");
    EXPECT_EQ(b.length(), 200004);
    EXPECT_EQ(b.lineCount(), 2);
    EXPECT_EQ(b.lineStart(1), 100001);
    EXPECT_EQ(b.slice(200001, 200004), u"end");
    // Held in blocks of about the block length, which together hold the text in order.
    EXPECT_GE(b.blockCount(), 200004 / (2 * kBlockLength));
    std::u16string joined;
    std::u16string scratch;
    for (int k = 0; k < b.blockCount(); ++k) {
        const std::u16string_view block = b.block(k, scratch);
        EXPECT_LE(block.size(), 2u * kBlockLength) << "block " << k;
        EXPECT_EQ(b.blockStart(k), static_cast<int>(joined.size())) << "block " << k;
        joined += block;
    }
    EXPECT_EQ(joined, big.substr(0, 100000) + u"\n" + big.substr(100000) + u"end");
}

}  // namespace
}  // namespace tw::ui

namespace tw::ui {
namespace {

// Blocks stay bytes while every character has a byte, and become UTF-16 for the first that has
// not, with the text unchanged.
TEST(TextBuffer, BlocksTurnToUtf16OnlyForCharactersWithoutAByte) {
    TextBuffer b(8);
    b.assignUtf8("caf\u00E9 \u20AC one\r\ntwo three four");
    for (int k = 0; k < b.blockCount(); ++k) {
        EXPECT_FALSE(heldAsUtf16(b, k)) << k;
    }
    b.replace(2, 3, u"\u00E9\u20AC\u0178");  // in the code page: still bytes
    EXPECT_FALSE(heldAsUtf16(b, 0));
    const int last = b.blockCount() - 1;
    b.replace(b.length(), b.length(), u"\u4E2D");
    EXPECT_TRUE(heldAsUtf16(b, last));
    EXPECT_FALSE(heldAsUtf16(b, 0)) << "other blocks keep their bytes";
    EXPECT_EQ(b.slice(0, b.length()),
              u"ca\u00E9\u20AC\u0178\u00E9 \u20AC one\ntwo three four\u4E2D");
    std::string out;
    b.writeUtf8(out);
    EXPECT_EQ(out, "ca\u00E9\u20AC\u0178\u00E9 \u20AC one\r\ntwo three four\u4E2D");

    // A character without a byte in the middle of a shown text turns only its block to UTF-16.
    b.assignUtf8("abcdefgh\u738Bijklmnop");
    ASSERT_EQ(b.blockCount(), 3);
    EXPECT_FALSE(heldAsUtf16(b, 0));
    EXPECT_TRUE(heldAsUtf16(b, 1));
    EXPECT_FALSE(heldAsUtf16(b, 2));
    EXPECT_EQ(b.slice(0, b.length()), u"abcdefgh\u738Bijklmnop");
}

}  // namespace
}  // namespace tw::ui
