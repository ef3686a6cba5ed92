/*
 * Drives SEARCHTE against an in-memory editor and a recording tone player. The tests set a text
 * and a selection, call SEARCHTE, then read from the fakes the request it made, the selection it
 * left and the tones it played. A down search begins one past the selection's end, an up search
 * looks back from its start, and a search without a match plays one tone and leaves the selection
 * alone. The parameterized table puts single searches on the edges of these rules.
 */
#include "search/find_in_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "settings/beep.h"
#include "support/fakes.h"

namespace tw {
namespace {

// Folds A to Z only; other characters have to match exactly.
char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// An editor over a UTF-16 text that finds as the window's editor does: case-insensitive,
// inside words, down the first match wholly in [from, end], up the nearest wholly in [0, from].
// It records every find request.
class TextEditor final : public FindEditorPort {
public:
    explicit TextEditor(std::u16string t) : text(std::move(t)) {}

    TextRange selection() const override { return sel; }
    // The request is stored before the empty-term check, so it is on record even when nothing can
    // match.
    std::optional<TextRange> find(std::u16string_view term, int from, bool down) const override {
        requests.push_back({std::u16string(term), from, down});
        const int n = static_cast<int>(term.size());
        const int len = static_cast<int>(text.size());
        // matchesAt is true for a term of no characters, so without this return an empty term
        // could match as an empty range.
        if (n == 0) {
            return std::nullopt;
        }
        auto matchesAt = [&](int at) {
            for (int i = 0; i < n; ++i) {
                if (foldAscii(text[static_cast<size_t>(at + i)]) !=
                    foldAscii(term[static_cast<size_t>(i)])) {
                    return false;
                }
            }
            return true;
        };
        if (down) {
            // A start past the end finds nothing: with from 17, a term of 5 and a text of 16, 17 +
            // 5 > 16 ends the loop at once.
            for (int at = std::max(from, 0); at + n <= len; ++at) {
                if (matchesAt(at)) {
                    return TextRange{at, at + n};
                }
            }
        } else {
            // The first candidate ends exactly at from: 11 with a term of 5 starts at 6. From 0
            // gives -5, so the loop does not run.
            for (int at = std::min(from, len) - n; at >= 0; --at) {
                if (matchesAt(at)) {
                    return TextRange{at, at + n};
                }
            }
        }
        return std::nullopt;
    }
    void select(TextRange range) override {
        sel = range;
        ++selects;
    }

    struct Request {
        std::u16string term;
        int from;
        bool down;
    };
    std::u16string text;
    TextRange sel;
    int selects = 0;
    mutable std::vector<Request> requests;
};

constexpr int kDown = 1;
constexpr int kUp = 0;

bool sameRange(TextRange a, TextRange b) {
    return a.start == b.start && a.end == b.end;
}

TEST(SearchTe, DownStartsOnePastTheSelectionEnd) {
    TextEditor ed(u"alpha beta alpha");
    test::FakeTones tones;

    SEARCHTE(u"alpha", kDown, ed, tones);  // caret at 0: the search starts at 1

    ASSERT_EQ(ed.requests.size(), 1u);
    EXPECT_EQ(ed.requests[0].from, 1);
    EXPECT_TRUE(ed.requests[0].down);
    EXPECT_TRUE(sameRange(ed.sel, {11, 16}));
    EXPECT_TRUE(tones.tones.empty());

    SEARCHTE(u"alpha", kDown, ed, tones);

    // The selection ends at 16, so the search starts at 17, and it does not wrap round to the
    // first alpha.
    EXPECT_EQ(ed.requests[1].from, 17);
    EXPECT_TRUE(sameRange(ed.sel, {11, 16}));  // unchanged on no match
    EXPECT_EQ(ed.selects, 1);
    ASSERT_EQ(tones.tones.size(), 1u);
    EXPECT_EQ(tones.tones[0], std::make_pair(kNotFoundHz, kNotFoundMs));
}

TEST(SearchTe, UpSearchesBackFromTheSelectionStart) {
    TextEditor ed(u"alpha beta alpha");
    ed.sel = {11, 16};
    test::FakeTones tones;

    SEARCHTE(u"alpha", kUp, ed, tones);

    ASSERT_EQ(ed.requests.size(), 1u);
    EXPECT_EQ(ed.requests[0].from, 11);
    EXPECT_FALSE(ed.requests[0].down);
    EXPECT_TRUE(sameRange(ed.sel, {0, 5}));
    EXPECT_TRUE(tones.tones.empty());

    SEARCHTE(u"alpha", kUp, ed, tones);

    EXPECT_EQ(ed.requests[1].from, 0);
    EXPECT_TRUE(sameRange(ed.sel, {0, 5}));
    EXPECT_EQ(tones.tones.size(), 1u);
}

TEST(SearchTe, AnyDirectionOtherThanOneIsUp) {
    // With 4 to 7 selected, an up search finds 0 to 3, while a down search would start at 8 and
    // find nothing, so the two cannot be confused.
    for (int direction : {0, 2, -1}) {
        SCOPED_TRACE(direction);
        TextEditor ed(u"abc abc");
        ed.sel = {4, 7};
        test::FakeTones tones;
        SEARCHTE(u"abc", direction, ed, tones);
        ASSERT_EQ(ed.requests.size(), 1u);
        EXPECT_FALSE(ed.requests[0].down);
        EXPECT_EQ(ed.requests[0].from, 4);
        EXPECT_TRUE(sameRange(ed.sel, {0, 3}));
    }
}

struct FindCase {
    const char* name;
    std::u16string text;
    TextRange selection;
    std::u16string term;
    int direction;
    bool found;
    TextRange match;  // selection afterwards when found
};

// GoogleTest calls this to print a parameter, so a failure shows the case's name instead of the
// struct's bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchTeCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(SearchTeCases, SelectsTheMatchOrBeeps) {
    const FindCase& c = GetParam();
    TextEditor ed(c.text);
    ed.sel = c.selection;
    test::FakeTones tones;

    SEARCHTE(c.term, c.direction, ed, tones);

    // Holds for an empty term too: SEARCHTE still asks the editor, and the editor finds nothing.
    ASSERT_EQ(ed.requests.size(), 1u);
    EXPECT_EQ(ed.requests[0].term, c.term);
    if (c.found) {
        EXPECT_TRUE(tones.tones.empty());
        EXPECT_EQ(ed.sel.start, c.match.start);
        EXPECT_EQ(ed.sel.end, c.match.end);
    } else {
        ASSERT_EQ(tones.tones.size(), 1u);
        EXPECT_EQ(tones.tones[0], std::make_pair(kNotFoundHz, kNotFoundMs));
        EXPECT_EQ(ed.selects, 0);
        EXPECT_EQ(ed.sel.start, c.selection.start);
        EXPECT_EQ(ed.sel.end, c.selection.end);
    }
}

// In MatchAtSelectionEndIsSkipped the search starts at 3, where "aa" no longer fits into 4
// characters, though it also stands at 2. The two "bca" cases differ by one position: the match
// covers 1 to 4, so it is out of reach from 3 and found from 4. The names become part of the test
// names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Examples, SearchTeCases,
    ::testing::Values(
        FindCase{"UpperCaseTermFindsLowerCase",
                 u"alpha beta alpha",
                 {0, 0},
                 u"BETA",
                 kDown,
                 true,
                 {6, 10}},
        FindCase{"InsideAWord", u"alpha beta alpha", {0, 0}, u"ph", kDown, true, {2, 4}},
        FindCase{"MatchAtSelectionEndIsSkipped", u"aaaa", {0, 2}, u"aa", kDown, false, {}},
        FindCase{"EmptyTermFindsNothing", u"alpha", {0, 0}, u"", kDown, false, {}},
        FindCase{"DownPastTheEnd", u"alpha", {5, 5}, u"a", kDown, false, {}},
        FindCase{"UpMatchMustEndByTheSelectionStart", u"abcabc", {3, 6}, u"bca", kUp, false, {}},
        FindCase{"UpMatchEndingAtTheSelectionStart", u"abcabc", {4, 6}, u"bca", kUp, true, {1, 4}},
        FindCase{"UpNearestMatch", u"xx xx xx", {6, 8}, u"xx", kUp, true, {3, 5}},
        FindCase{"DownWithSelectionFindsAfterIt",
                 u"one two one two",
                 {0, 3},
                 u"two",
                 kDown,
                 true,
                 {4, 7}}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
