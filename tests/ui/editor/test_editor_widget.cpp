/*
 * Tests the editor's text storage and its searching. Text goes in with any mix of line breaks and
 * comes out with the breaks asked for, from the plain view and the large one. Searching is tested
 * at two levels: find() takes a start position and returns a range, while SEARCHTE starts from the
 * selection, selects the match or sounds the not-found tone. Positions count UTF-16 units, with a
 * line break as one.
 */
#include "ui/editor/editor_widget.h"

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <optional>
#include <string>

#include "settings/beep.h"
#include "support/fakes.h"

namespace tw::ui {
namespace {

// Direction values as SEARCHTE takes them.
constexpr int kDown = 1;
constexpr int kUp = 0;

void selectRange(EditorWidget& ed, int start, int end) {
    ed.select({start, end});
}

TEST(EditorWidgetText, KeepsEveryCharacterAndGivesCrLf) {
    EditorWidget ed;
    // CR LF, lone CR and lone LF are each one line break; a no-break space and every other
    // character, beyond the BMP too, come back unchanged.
    const std::string line = "four \u00A0\u00E9\u20AC \u0141\u0105 \u0410\u043B \u738B\U0001F600";
    ed.setText("one\r\ntwo\rthree\n" + line);
    EXPECT_EQ(ed.lineCount(), 4);
    EXPECT_EQ(ed.text(), "one\r\ntwo\r\nthree\r\n" + line);
}

// The text in a buffer of its own is the text, byte for byte, in the plain editor and in the
// large view, for either line ends.
TEST(EditorWidgetText, TheTextBufferHoldsTheTextInEitherView) {
    const std::string line = "four \u00A0\u00E9\u20AC \u738B\U0001F600";
    const struct {
        LineEnds ends;
        std::string expected;
    } forms[] = {{LineEnds::CrLf, "one\r\ntwo\r\nthree\r\n" + line + "\r\n"},
                 {LineEnds::Lf, "one\ntwo\nthree\n" + line + "\n"}};
    // The threshold is static and so shared with other tests. It is changed only while the editor
    // is constructed and put back at once, so the test relies on the view being chosen at
    // construction, before setText.
    const qsizetype saved = EditorWidget::largeTextThreshold();
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        // The same editor takes the empty text first and the longer one after it. The final lone
        // CR must come back as a full break in the form asked for.
        for (const std::string& text : {std::string(), "one\r\ntwo\rthree\n" + line + "\r"}) {
            ed.setText(text);
            for (const auto& form : forms) {
                SCOPED_TRACE(testing::Message()
                             << (large ? "large" : "plain") << " " << text.size() << " bytes");
                const ByteBuffer buffer = ed.textBuffer(form.ends);
                EXPECT_EQ(buffer.view(), text.empty() ? "" : form.expected);
                EXPECT_EQ(buffer.view(), ed.text(form.ends));
            }
        }
    }
}

TEST(EditorWidgetFind, SearchteExamplesOnTheEditor) {
    EditorWidget ed;
    ed.setText("alpha beta alpha");
    test::FakeTones tones;

    // The alpha at 0 is passed over: with the caret at 0 the search starts at 1, so the match is
    // 11 to 16.
    SEARCHTE(u"alpha", kDown, ed, tones);
    EXPECT_EQ(ed.selection().start, 11);
    EXPECT_EQ(ed.selection().end, 16);
    EXPECT_EQ(ed.selectedText(), "alpha");
    EXPECT_TRUE(tones.tones.empty());

    // Now the search would start at 17, past the 16 characters. It fails with one tone and leaves
    // the selection alone.
    SEARCHTE(u"alpha", kDown, ed, tones);
    ASSERT_EQ(tones.tones.size(), 1u);
    EXPECT_EQ(tones.tones[0], std::make_pair(kNotFoundHz, kNotFoundMs));
    EXPECT_EQ(ed.selection().start, 11);

    // Searching up leaves the selected alpha and goes to the one before it. The next search up has
    // nothing left and sounds the second tone.
    SEARCHTE(u"alpha", kUp, ed, tones);
    EXPECT_EQ(ed.selection().start, 0);
    EXPECT_EQ(ed.selection().end, 5);

    SEARCHTE(u"alpha", kUp, ed, tones);
    EXPECT_EQ(tones.tones.size(), 2u);
    EXPECT_EQ(ed.selection().start, 0);

    // A down search starts one past the selection's end: aa at 2 to 4 in aaaa, right at the end
    // of the selection 0 to 2, is skipped.
    ed.setText("aaaa");
    selectRange(ed, 0, 2);
    SEARCHTE(u"aa", kDown, ed, tones);
    EXPECT_EQ(tones.tones.size(), 3u);
    EXPECT_EQ(ed.selection().start, 0);
    EXPECT_EQ(ed.selection().end, 2);
}

struct FindCase {
    const char* name;
    const char* text;  // in-memory UTF-8, as records are
    const char16_t* term;
    // Searching down, a match must start at or after this position; searching up, it must end at
    // or before it. In "abcabc", bca at 1 to 4 is found up from 4 but not from 3.
    int from;
    bool down;
    // Empty when the term must not be found.
    std::optional<TextRange> match;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase. A failure then shows the case's name instead of the struct's bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(EditorFind, FindsWhollyInsideTheRange) {
    const FindCase& c = GetParam();
    EditorWidget ed;
    ed.setText(c.text);
    const std::optional<TextRange> got = ed.find(c.term, c.from, c.down);
    // Stops the test on a mismatch, so c.match is known to hold a value wherever got does.
    ASSERT_EQ(got.has_value(), c.match.has_value());
    if (got) {
        EXPECT_EQ(got->start, c.match->start);
        EXPECT_EQ(got->end, c.match->end);
    }
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation. In AfterAPairOfSurrogates the emoji takes positions 0 and 1 and the space 2, hence
// a match at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorFind,
    ::testing::Values(
        FindCase{"CaseIsIgnored", "alpha beta alpha", u"BETA", 0, true, TextRange{6, 10}},
        FindCase{"InsideWords", "alpha beta alpha", u"ph", 1, true, TextRange{2, 4}},
        FindCase{"DownMatchMayStartAtFrom", "aaaa", u"aa", 2, true, TextRange{2, 4}},
        FindCase{"DownMatchBeforeFromIsNotFound", "aaaa", u"aa", 3, true, std::nullopt},
        FindCase{"DownPastTheEnd", "abc", u"c", 4, true, std::nullopt},
        FindCase{"EmptyTerm", "abc", u"", 0, true, std::nullopt},
        FindCase{"LineBreakIsOneCharacter", "ab\r\ncd\r\nef", u"ef", 0, true, TextRange{6, 8}},
        FindCase{"ThirdLineUp", "ab\r\ncd\r\nef", u"CD", 8, false, TextRange{3, 5}},
        FindCase{"UpMatchMayEndAtFrom", "abcabc", u"bca", 4, false, TextRange{1, 4}},
        FindCase{"UpMatchPastFromIsNotFound", "abcabc", u"bca", 3, false, std::nullopt},
        FindCase{"UpNearest", "xx xx xx", u"xx", 8, false, TextRange{6, 8}},
        FindCase{"UpAcrossBlocks", "key\r\n\r\nnothing", u"key", 13, false, TextRange{0, 3}},
        FindCase{"AccentedLetterCase", "Caf\u00E9", u"CAF\u00C9", 0, true, TextRange{0, 4}},
        FindCase{"PolishCase", "\u0141ucja D\u0105browska", u"D\u0104BROWSKA", 0, true,
                 TextRange{6, 15}},
        FindCase{"CyrillicCase", "\u0410\u043B\u0435\u043A\u0441\u0435\u0439",
                 u"\u0430\u041B\u0415", 0, true, TextRange{0, 3}},
        FindCase{"GreekCase", "\u0391\u03B8\u03AE\u03BD\u03B1", u"\u0391\u0398\u0389\u039D\u0391",
                 0, true, TextRange{0, 5}},
        FindCase{"GreekAccentIsNotIgnored", "\u0391\u03B8\u03AE\u03BD\u03B1",
                 u"\u0391\u0398\u0397\u039D\u0391", 0, true, std::nullopt},
        FindCase{"AfterAPairOfSurrogates", "\U0001F600 \u0142ucja", u"\u0141UCJA", 0, true,
                 TextRange{3, 8}},
        FindCase{"CjkUp", "\u738B\u82B3 \u738B", u"\u738B", 5, false, TextRange{3, 4}},
        FindCase{"NoBreakSpaceIsNotASpace", "a\u00A0b", u"a b", 0, true, std::nullopt}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(EditorWidgetFind, SelectionAfterAFindSpansTheMatch) {
    EditorWidget ed;
    ed.setText("first\r\nsecond\r\nthird");
    selectRange(ed, 0, 0);
    test::FakeTones tones;
    SEARCHTE(u"third", kDown, ed, tones);
    EXPECT_EQ(ed.selectedText(), "third");
    // "first" and its break take 6 positions, "second" and its break 7, so "third" starts at 13.
    EXPECT_EQ(ed.selection().start, 13);
}

// An end past the text is cut to the text's end, and a reversed or empty range gives an empty
// string. In "ab", break, "cd" the break sits at 2, so 1 to 4 is b, the separator and c.
TEST(EditorWidgetText, TextBetweenIsCutFromTheEditorsOwnText) {
    EditorWidget ed;
    ed.setText("ab\r\ncd");
    EXPECT_EQ(ed.textBetween(1, 4), QString::fromUtf16(u"b\u2029c"));
    EXPECT_EQ(ed.textBetween(3, 99), "cd");
    EXPECT_EQ(ed.textBetween(4, 2), "");
    EXPECT_EQ(ed.textBetween(2, 2), "");
}

}  // namespace
}  // namespace tw::ui
