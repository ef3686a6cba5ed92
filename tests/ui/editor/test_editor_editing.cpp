// Editing in the editor by keyboard and clipboard, undo and the changed state, and which view
// shows which text. Run against both views (see editor_test_app.cpp).

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/editor/editor_widget.h"
#include "ui/editor/text_buffer.h"

namespace tw::ui {
namespace {

bool largeViewRun() {
    return std::getenv("TARNWICK_TEST_LARGE_VIEW") != nullptr;
}

QWidget* keyTarget(EditorWidget& ed) {
    return ed.focusProxy() ? ed.focusProxy() : &ed;
}

// Shows the editor at `width` x `height`; true once it is on the screen.
[[nodiscard]] bool shown(EditorWidget& ed, int width, int height) {
    ed.resize(width, height);
    ed.show();
    return QTest::qWaitForWindowExposed(&ed);
}

TEST(EditorView, ShowsTextInTheViewThisRunTests) {
    EditorWidget ed;
    ed.setText("short");
    EXPECT_EQ(ed.showsLargeView(), largeViewRun());
}

// In normal use a record shows in the plain text editor, a whole file or a very long line in
// the large view; the text and the focus go along when the view changes.
TEST(EditorView, LargeTextsAndLongLinesShowInTheLargeView) {
    const qsizetype saved = EditorWidget::largeTextThreshold();
    EditorWidget::setLargeTextThreshold(kLargeTextBytes);
    {
        EditorWidget ed;
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.activateWindow();
        ed.giveFocus();
        struct Case {
            const char* name;
            std::string text;
            bool large;
        };
        const std::string longLine(static_cast<size_t>(kLargeLineLength) + 1, 'w');
        const Case cases[] = {
            {"a record", "Jo Smith\r\nPhone 555", false},
            {"a whole file", std::string(static_cast<size_t>(kLargeTextBytes), 'x'), true},
            {"back to a record", "Ann\r\nNotes", false},
            {"one long title", longLine + "\r\nbody", true},
            {"a long line in the body", "Title\r\n" + longLine, true},
            {"a line just short enough", std::string(static_cast<size_t>(kLargeLineLength), 'w'),
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ed.setText(c.text);
            EXPECT_EQ(ed.showsLargeView(), c.large);
            EXPECT_EQ(ed.text(), c.text);
            EXPECT_TRUE(ed.hasFocus()) << "the focus stays in the editor";
            // Exactly one view is named "Editor" for assistive technology: the one showing.
            EXPECT_EQ(ed.accessibleName(), c.large ? "" : "Editor");
            if (c.large) {
                EXPECT_EQ(ed.focusProxy()->accessibleName(), "Editor");
            }
            int named = 0;
            for (const QWidget* w : ed.findChildren<QWidget*>()) {
                named += w->isVisible() && w->accessibleName() == "Editor" ? 1 : 0;
            }
            EXPECT_EQ(named + (ed.accessibleName() == "Editor" ? 1 : 0), 1);
        }
    }
    EditorWidget::setLargeTextThreshold(saved);
}

struct KeyCase {
    const char* name;
    const char* text;
    int caret;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    const char* typed;  // typed after the keys
    const char* result;
    TextRange selection;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, EditAsAPlainTextEditorDoes) {
    const KeyCase& c = GetParam();
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText(c.text);
    ed.select({c.caret, c.caret});
    for (const auto& [key, modifiers] : c.keys) {
        QTest::keyClick(keyTarget(ed), key, modifiers);
    }
    QTest::keyClicks(keyTarget(ed), c.typed);
    EXPECT_EQ(ed.text(), c.result);
    EXPECT_EQ(ed.selection().start, c.selection.start);
    EXPECT_EQ(ed.selection().end, c.selection.end);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorKeys,
    ::testing::Values(
        KeyCase{"Typing", "ab", 1, {}, "xy", "axyb", {3, 3}},
        KeyCase{"Backspace", "abc", 2, {{Qt::Key_Backspace, kNone}}, "", "ac", {1, 1}},
        KeyCase{
            "BackspaceJoinsLines", "ab\r\ncd", 3, {{Qt::Key_Backspace, kNone}}, "", "abcd", {2, 2}},
        KeyCase{"Delete", "abc", 0, {{Qt::Key_Delete, kNone}}, "", "bc", {0, 0}},
        KeyCase{"EnterBreaksTheLine", "abcd", 2, {{Qt::Key_Return, kNone}}, "", "ab\r\ncd", {3, 3}},
        KeyCase{"ShiftRightSelects",
                "abcd",
                1,
                {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
                "",
                "abcd",
                {1, 3}},
        KeyCase{"TypingReplacesTheSelection",
                "abcd",
                1,
                {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
                "Z",
                "aZd",
                {2, 2}},
        KeyCase{"DownKeepsTheColumn",
                "abcd\r\nefgh",
                2,
                {{Qt::Key_Down, kNone}},
                "X",
                "abcd\r\nefXgh",
                {8, 8}},
        KeyCase{"UpOnTheFirstLineStaysOnIt",
                "abcd\r\nefgh",
                7,
                {{Qt::Key_Up, kNone}},
                "X",
                "abXcd\r\nefgh",
                {3, 3}},
        // Beyond the first or last line a selecting move goes to the text's start or end; a
        // plain move does nothing, not even to the selection.
        KeyCase{"ShiftDownOnTheLastLineSelectsToTheEnd",
                "abcd\r\nefgh",
                7,
                {{Qt::Key_Down, kShift}},
                "",
                "abcd\r\nefgh",
                {7, 9}},
        KeyCase{"ShiftUpOnTheFirstLineSelectsToTheStart",
                "abcd\r\nefgh",
                2,
                {{Qt::Key_Up, kShift}},
                "",
                "abcd\r\nefgh",
                {0, 2}},
        KeyCase{"DownOnTheLastLineKeepsTheSelection",
                "abcd\r\nefgh",
                6,
                {{Qt::Key_Right, kShift}, {Qt::Key_Down, kNone}},
                "X",
                "abcd\r\neXgh",
                {7, 7}},
        // A text shorter than the view: Page Down goes to the last line, Page Up to the first.
        KeyCase{"PageDownInAShortTextGoesToTheLastLine",
                "abcd\r\nefgh\r\nijkl",
                0,
                {{Qt::Key_PageDown, kNone}},
                "X",
                "abcd\r\nefgh\r\nXijkl",
                {11, 11}},
        KeyCase{"PageUpInAShortTextGoesToTheFirstLine",
                "abcd\r\nefgh\r\nijkl",
                10,
                {{Qt::Key_PageUp, kNone}},
                "X",
                "Xabcd\r\nefgh\r\nijkl",
                {1, 1}},
        KeyCase{"PageUpOnTheFirstLineStaysOnIt",
                "abcd\r\nefgh",
                2,
                {{Qt::Key_PageUp, kNone}},
                "X",
                "abXcd\r\nefgh",
                {3, 3}},
        KeyCase{"PageDownOnTheLastLineKeepsTheSelection",
                "abcd\r\nefgh",
                6,
                {{Qt::Key_Right, kShift}, {Qt::Key_PageDown, kNone}},
                "X",
                "abcd\r\neXgh",
                {7, 7}},
        KeyCase{"ShiftPageDownOnTheLastLineSelectsNothing",
                "abcd\r\nefgh",
                6,
                {{Qt::Key_PageDown, kShift}},
                "",
                "abcd\r\nefgh",
                {6, 6}},
        KeyCase{"HomeAndEnd", "abc", 1, {{Qt::Key_End, kNone}}, "!", "abc!", {4, 4}},
        KeyCase{"ShiftHomeSelectsToTheLineStart",
                "ab\r\ncdef",
                6,
                {{Qt::Key_Home, kShift}},
                "",
                "ab\r\ncdef",
                {3, 6}},
        KeyCase{
            "CtrlEndGoesToTheEnd", "ab\r\ncd", 0, {{Qt::Key_End, kCtrl}}, "", "ab\r\ncd", {5, 5}},
        KeyCase{"CtrlRightGoesToTheNextWord",
                "one two three",
                0,
                {{Qt::Key_Right, kCtrl}},
                "X",
                "one Xtwo three",
                {5, 5}},
        KeyCase{"CtrlLeftGoesToTheWordStart",
                "one two three",
                6,
                {{Qt::Key_Left, kCtrl}},
                "X",
                "one Xtwo three",
                {5, 5}},
        KeyCase{"SelectAllAndType", "abc\r\ndef", 2, {{Qt::Key_A, kCtrl}}, "z", "z", {1, 1}},
        KeyCase{"LeftWithASelectionGoesToItsStart",
                "abcd",
                1,
                {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}, {Qt::Key_Left, kNone}},
                "X",
                "aXbcd",
                {2, 2}},
        KeyCase{"ShiftEndSelectsToTheLineEnd",
                "ab\r\ncdef",
                4,
                {{Qt::Key_End, kShift}},
                "",
                "ab\r\ncdef",
                {4, 7}},
        // Characters are what the text engine draws as one: a letter with its combining mark,
        // an emoji with its skin tone or its joined parts, a surrogate pair. (UTF-16 positions.)
        KeyCase{"RightSkipsALetterWithItsMark",
                "ae\u0301b",
                1,
                {{Qt::Key_Right, kNone}},
                "X",
                "ae\u0301Xb",
                {4, 4}},
        KeyCase{"LeftSkipsALetterWithItsMark",
                "ae\u0301b",
                3,
                {{Qt::Key_Left, kNone}},
                "X",
                "aXe\u0301b",
                {2, 2}},
        KeyCase{"DeleteTakesTheLetterWithItsMark",
                "ae\u0301b",
                1,
                {{Qt::Key_Delete, kNone}},
                "",
                "ab",
                {1, 1}},
        KeyCase{"BackspaceTakesTheMarkFirst",
                "ae\u0301b",
                3,
                {{Qt::Key_Backspace, kNone}},
                "",
                "aeb",
                {2, 2}},
        KeyCase{"ShiftRightSelectsAnEmojiWithItsSkinTone",
                "a\U0001F44D\U0001F3FDb",
                1,
                {{Qt::Key_Right, kShift}},
                "",
                "a\U0001F44D\U0001F3FDb",
                {1, 5}},
        KeyCase{"DeleteTakesAnEmojiWithItsSkinTone",
                "a\U0001F44D\U0001F3FDb",
                1,
                {{Qt::Key_Delete, kNone}},
                "",
                "ab",
                {1, 1}},
        KeyCase{"BackspaceTakesTheSkinToneFirst",
                "a\U0001F44D\U0001F3FDb",
                5,
                {{Qt::Key_Backspace, kNone}},
                "",
                "a\U0001F44Db",
                {3, 3}},
        KeyCase{"RightSkipsAJoinedEmoji",
                "a\U0001F469\u200D\U0001F4BBb",
                1,
                {{Qt::Key_Right, kNone}},
                "X",
                "a\U0001F469\u200D\U0001F4BBXb",
                {7, 7}},
        KeyCase{"LeftSkipsAJoinedEmoji",
                "a\U0001F469\u200D\U0001F4BBb",
                6,
                {{Qt::Key_Left, kNone}},
                "X",
                "aX\U0001F469\u200D\U0001F4BBb",
                {2, 2}},
        KeyCase{"DeleteTakesAJoinedEmoji",
                "a\U0001F469\u200D\U0001F4BBb",
                1,
                {{Qt::Key_Delete, kNone}},
                "",
                "ab",
                {1, 1}},
        KeyCase{"RightAndBackspaceOverASurrogatePair",
                "a\U0001F600b",
                1,
                {{Qt::Key_Right, kNone}, {Qt::Key_Backspace, kNone}},
                "",
                "ab",
                {1, 1}},
        KeyCase{"LeftOverASurrogatePair",
                "a\U0001F600b",
                3,
                {{Qt::Key_Left, kNone}},
                "X",
                "aX\U0001F600b",
                {2, 2}},
        KeyCase{"RightOverASurrogatePair",
                "a\U0001F600b",
                1,
                {{Qt::Key_Right, kNone}},
                "X",
                "a\U0001F600Xb",
                {4, 4}},
        KeyCase{"DeleteTakesASurrogatePair",
                "a\U0001F600b",
                1,
                {{Qt::Key_Delete, kNone}},
                "",
                "ab",
                {1, 1}},
        KeyCase{"BackspaceTakesASurrogatePairAtTheEnd",
                "ab\U0001F600",
                4,
                {{Qt::Key_Backspace, kNone}},
                "",
                "ab",
                {2, 2}},
        // Words as the text engine divides them: punctuation ('.', '@', ':') is a stop of its
        // own, spaces go with the word before them.
        KeyCase{"CtrlRightStopsAtADot",
                "jo.smith@example.com",
                0,
                {{Qt::Key_Right, kCtrl}},
                "X",
                "joX.smith@example.com",
                {3, 3}},
        KeyCase{"CtrlRightSkipsTheDotThenTheWord",
                "jo.smith@example.com",
                0,
                {{Qt::Key_Right, kCtrl}, {Qt::Key_Right, kCtrl}, {Qt::Key_Right, kCtrl}},
                "X",
                "jo.smithX@example.com",
                {9, 9}},
        KeyCase{"CtrlLeftStopsAtTheAt",
                "jo.smith@example.com",
                20,
                {{Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}},
                "X",
                "jo.smith@Xexample.com",
                {10, 10}},
        KeyCase{"CtrlRightOverAColonAndItsSpace",
                "Phone: 555",
                0,
                {{Qt::Key_Right, kCtrl}, {Qt::Key_Right, kCtrl}},
                "X",
                "Phone: X555",
                {8, 8}},
        KeyCase{"CtrlBackspaceDeletesBackToTheAt",
                "see jo@example",
                14,
                {{Qt::Key_Backspace, kCtrl}},
                "",
                "see jo@",
                {7, 7}},
        KeyCase{"CtrlDeleteDeletesUpToTheDot",
                "a.b c",
                0,
                {{Qt::Key_Delete, kCtrl}},
                "",
                ".b c",
                {0, 0}},
        KeyCase{"CtrlRightGoesOverALineBreak",
                "ab\r\ncd",
                2,
                {{Qt::Key_Right, kCtrl}},
                "X",
                "ab\r\nXcd",
                {4, 4}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(EditorUndo, UndoRedoAndTheChangedState) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText("Name\r\nnotes");
    EXPECT_FALSE(ed.isTextChanged()) << "text the program put there";
    ed.select({4, 4});
    QTest::keyClicks(keyTarget(ed), " Smith");
    EXPECT_TRUE(ed.isTextChanged());
    ed.undo();
    EXPECT_EQ(ed.caretPosition(), 4) << "the caret where the undone typing was";
    EXPECT_EQ(ed.text(), "Name\r\nnotes") << "the typing is one undo step";
    EXPECT_FALSE(ed.isTextChanged()) << "an undo back counts as unchanged";
    ed.redo();
    EXPECT_EQ(ed.text(), "Name Smith\r\nnotes");
    EXPECT_TRUE(ed.isTextChanged());

    ed.markTextSaved();
    EXPECT_FALSE(ed.isTextChanged());
    ed.undo();
    EXPECT_TRUE(ed.isTextChanged()) << "the saved text was the typed one";
    ed.redo();
    EXPECT_FALSE(ed.isTextChanged());

    ed.select({0, 4});
    QTest::keyClick(keyTarget(ed), Qt::Key_Delete);
    EXPECT_EQ(ed.text(), " Smith\r\nnotes");
    ed.undo();
    EXPECT_EQ(ed.text(), "Name Smith\r\nnotes");
    EXPECT_EQ(ed.caretPosition(), 4) << "the caret after the text the undo put back";
    EXPECT_EQ(ed.selection().start, ed.selection().end);

    ed.setText("fresh");
    EXPECT_FALSE(ed.isTextChanged());
    ed.undo();
    EXPECT_EQ(ed.text(), "fresh") << "a new text starts a new history";
}

TEST(EditorClipboard, CopyCutAndPasteCarryLineBreaks) {
    EditorWidget ed;
    ed.setText("one\r\ntwo\r\nthree");
    ed.select({2, 6});
    ed.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "e\ntw");
    ed.cut();
    EXPECT_EQ(ed.text(), "ono\r\nthree");
    ed.select({0, 0});
    ed.paste();
    EXPECT_EQ(ed.text(), "e\r\ntwono\r\nthree");
    EXPECT_EQ(ed.caretPosition(), 4);
    ed.selectAll();
    EXPECT_EQ(ed.selectedText(), QString::fromUtf16(u"e\u2029twono\u2029three"));
    // Plain text only, from either view.
    ed.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "e\ntwono\nthree");
}

// Finds after an edit in the middle of the text, across the place of the edit.
TEST(EditorFindAfterEdits, FindsAcrossThePlaceOfTheLastEdit) {
    EditorWidget ed;
    ed.setText("alpha beta alpha beta");
    ed.select({8, 8});
    QGuiApplication::clipboard()->setText("XY");
    ed.paste();  // "alpha beXYta alpha beta"
    struct Case {
        const char16_t* term;
        int from;
        bool down;
        std::optional<TextRange> match;
    };
    const Case cases[] = {
        {u"exyt", 0, true, TextRange{7, 11}},  {u"exyt", 11, false, TextRange{7, 11}},
        {u"exyt", 10, false, std::nullopt},    {u"exyt", 8, true, std::nullopt},
        {u"beta", 0, true, TextRange{19, 23}}, {u"alpha", 12, false, TextRange{0, 5}},
        {u"y", 9, true, TextRange{9, 10}},     {u"ta", 23, false, TextRange{21, 23}},
        {u"eXYta", 6, true, TextRange{7, 12}}, {u"a beXY", 12, false, TextRange{4, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.term).toStdString() + " from " + std::to_string(c.from));
        const std::optional<TextRange> got = ed.find(c.term, c.from, c.down);
        ASSERT_EQ(got.has_value(), c.match.has_value());
        if (got) {
            EXPECT_EQ(got->start, c.match->start);
            EXPECT_EQ(got->end, c.match->end);
        }
    }
}

// A line of a million characters: shown, found in, clicked in and typed in like any other.
TEST(EditorLongLine, AVeryLongLineBehavesLikeAShortOne) {
    std::string line;
    while (line.size() < 1000000) {
        line += "lorem ipsum dolor ";
    }
    const std::string text = "Title\r\n" + line + "http://far.example/x end";
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText(text);
    const int far = static_cast<int>(ed.textBetween(0, ed.textLength()).indexOf("http://far"));
    ASSERT_GT(far, 1000000);
    const std::optional<TextRange> found = ed.find(u"FAR.example", 0, true);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->start, far + 7);
    EXPECT_EQ(ed.linkAt(far + 3), (LinkSpan{far, far + 20}));

    ed.select({far, far});
    const QRect caret = ed.caretRectAt(far + 2);
    EXPECT_EQ(ed.characterAt(QPoint(caret.x() + 2, caret.center().y())), far + 2)
        << "the far end of the line is drawn where it is";
    QTest::keyClicks(keyTarget(ed), "go ");
    EXPECT_EQ(ed.text(), "Title\r\n" + line + "go http://far.example/x end");
}

// Assistive technology reads the editor by its name and its text, caret and selection.
TEST(EditorAccessible, NamedEditorWithItsText) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.setText("one\r\ntwo");
    ed.select({1, 6});
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(keyTarget(ed));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Editor");
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->characterCount(), 7);
    EXPECT_EQ(t->text(0, 7).toStdU16String(), u"one\ntwo");
    EXPECT_EQ(t->cursorPosition(), 6);
    int start = -1;
    int end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 6);
}

// What one undo takes back after typing mixed with Enter, input method text and Backspace, as
// the plain text editor divides it into steps. The actions: plain text is typed, "\n" is Enter,
// "\b" Backspace, "<" Left, "<<" Shift+Left, "[x]" an input method's commit of x, "paste:x"
// a paste of x.
struct UndoCase {
    const char* name;
    std::vector<std::string> actions;
    std::vector<std::string> afterEachUndo;
};

void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorUndoSteps : public ::testing::TestWithParam<UndoCase> {};

TEST_P(EditorUndoSteps, UndoTakesBackTheStepsOfThePlainTextEditor) {
    const UndoCase& c = GetParam();
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText("");
    for (const std::string& a : c.actions) {
        if (a == "\n") {
            QTest::keyClick(keyTarget(ed), Qt::Key_Return);
        } else if (a == "\b") {
            QTest::keyClick(keyTarget(ed), Qt::Key_Backspace);
        } else if (a.rfind("paste:", 0) == 0) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(a.substr(6)));
            ed.paste();
        } else if (a == "<" || a == "<<") {
            QTest::keyClick(keyTarget(ed), Qt::Key_Left, a == "<" ? kNone : kShift);
        } else if (a.size() > 2 && a.front() == '[' && a.back() == ']') {
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromStdString(a.substr(1, a.size() - 2)));
            QCoreApplication::sendEvent(keyTarget(ed), &commit);
        } else {
            QTest::keyClicks(keyTarget(ed), QString::fromStdString(a));
        }
    }
    for (const std::string& want : c.afterEachUndo) {
        ed.undo();
        EXPECT_EQ(ed.text(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorUndoSteps,
    ::testing::Values(
        UndoCase{"EnterIsAStepOfItsOwn", {"ab", "\n", "cd"}, {"ab\r\n", "ab", ""}},
        UndoCase{"EnterAfterEnter", {"a", "\n", "\n", "b"}, {"a\r\n\r\n", "a\r\n"}},
        UndoCase{"InputMethodTextIsAStepOfItsOwn", {"ab", "[\u304B]", "cd"}, {"ab", ""}},
        UndoCase{"TwoInputMethodCommits", {"[\u304B]", "[\u306A]"}, {"\u304B", ""}},
        UndoCase{"BackspacesAfterTyping", {"abc", "\b", "\b"}, {"abc", ""}},
        UndoCase{
            "EnterAfterInputMethodText", {"[\u304B]", "\n", "a"}, {"\u304B\r\n", "\u304B", ""}},
        UndoCase{"BackspaceAfterEnter", {"a", "\n", "\b", "b"}, {"a", "a\r\n", "a", ""}},
        UndoCase{"TypingAfterAMoveAway", {"ab", "<", "cd"}, {"ab", ""}},
        UndoCase{"TypingOverASelection", {"abc", "<<", "X", "Y"}, {"abc", ""}},
        UndoCase{"TypingAfterAPasteJoinsIt", {"ab", "paste:cd", "ef"}, {"ab", ""}}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

// Lines for assistive technology are screen lines, as the plain text editor's; a character's
// box is as wide as the character.
TEST(EditorAccessible, LinesAreScreenLinesAndCharactersHaveTheirWidth) {
    std::string paragraph;
    while (paragraph.size() < 400) {
        paragraph += "lorem ipsum dolor sit amet ";
    }
    const qsizetype saved = EditorWidget::largeTextThreshold();
    std::vector<std::pair<int, int>> lines[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.setText(paragraph + "\r\nend");
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(keyTarget(ed));
        ASSERT_NE(a, nullptr);
        QAccessibleTextInterface* t = a->textInterface();
        ASSERT_NE(t, nullptr);
        for (const int offset : {0, 10, 60, 100, 200}) {
            int start = -1;
            int end = -1;
            t->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            lines[large].emplace_back(start, end);
        }
        int start = -1;
        int end = -1;
        t->textAfterOffset(0, QAccessible::LineBoundary, &start, &end);
        lines[large].emplace_back(start, end);
        EXPECT_EQ(t->textAtOffset(8, QAccessible::WordBoundary, &start, &end), "ipsum");
        EXPECT_EQ(t->textAtOffset(8, QAccessible::CharBoundary, &start, &end), "s");
        const QRect m = t->characterRect(2);  // "r"
        const QRect w = t->characterRect(3);  // "e"
        EXPECT_GT(m.width(), 2);
        EXPECT_NEAR(m.right() + 1, w.left(), 1) << "boxes side by side";
    }
    EXPECT_GT(lines[0][3].first, 0) << "the paragraph wraps";
    EXPECT_EQ(lines[1], lines[0]);
}

// The text typed back to what the program put there, or to what was saved, is unchanged.
TEST(EditorUndo, TextTypedBackCountsAsUnchanged) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText("Name\r\nabc\r\nend");
    const auto type = [&](TextRange range, const char* text) {
        ed.select(range);
        QTest::keyClicks(keyTarget(ed), text);
    };
    type({6, 7}, "X");  // "abc" -> "aXc"
    EXPECT_TRUE(ed.isTextChanged());
    type({6, 7}, "b");
    EXPECT_FALSE(ed.isTextChanged()) << "the b typed back";

    type({0, 0}, "Mr ");
    EXPECT_TRUE(ed.isTextChanged());
    ed.select({0, 3});
    QTest::keyClick(keyTarget(ed), Qt::Key_Delete);
    EXPECT_FALSE(ed.isTextChanged()) << "the addition deleted again";

    type({12, 12}, "!");  // after "end"
    ed.markTextSaved();
    ed.undo();
    EXPECT_TRUE(ed.isTextChanged()) << "before the saved text";
    type({12, 12}, "!");
    // The large view compares through its undo steps; typing after an undo past the saved text
    // leaves that text out of their reach, and it then errs on the side of keeping the text.
    EXPECT_EQ(ed.isTextChanged(), ed.showsLargeView())
        << "the saved text typed again after an undo";
    type({5, 5}, "\r");
    EXPECT_TRUE(ed.isTextChanged()) << "a line break is a change";
    EXPECT_EQ(ed.text(), "Name\r\n\r\nabc\r\nend!");
}

// Typing after a Save is a change of its own, even when it goes on from the typing before the
// Save: the editor counts it as changed, and an undo of it comes back to the saved text.
TEST(EditorUndo, TypingAfterASaveIsAChange) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText("Name\r\nnotes");
    ed.select({4, 4});
    QTest::keyClicks(keyTarget(ed), " Sm");
    ed.markTextSaved();
    ASSERT_FALSE(ed.isTextChanged());
    QTest::keyClicks(keyTarget(ed), "ith");
    EXPECT_EQ(ed.text(), "Name Smith\r\nnotes");
    EXPECT_TRUE(ed.isTextChanged()) << "the typing after the Save";
    ed.undo();
    EXPECT_EQ(ed.text(), "Name Sm\r\nnotes") << "the typing after the Save is a step of its own";
    EXPECT_FALSE(ed.isTextChanged()) << "back at the saved text";
    ed.undo();
    EXPECT_EQ(ed.text(), "Name\r\nnotes");
    EXPECT_TRUE(ed.isTextChanged()) << "before the saved text";
}

// Undoing from the saved text through steps that cancel out comes back to the saved text:
// unchanged, although the undo steps taken are not the saved ones.
TEST(EditorUndo, UndoingToTheSavedTextThroughStepsThatCancelCountsAsUnchanged) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 400, 300));
    ed.setText("Name\r\nnotes");
    ed.select({4, 4});
    QTest::keyClicks(keyTarget(ed), " Smith");
    ed.select({4, 10});
    QTest::keyClick(keyTarget(ed), Qt::Key_Delete);
    ASSERT_EQ(ed.text(), "Name\r\nnotes");
    ed.markTextSaved();
    ed.undo();
    EXPECT_EQ(ed.text(), "Name Smith\r\nnotes");
    EXPECT_TRUE(ed.isTextChanged()) << "the deletion undone";
    ed.undo();
    EXPECT_EQ(ed.text(), "Name\r\nnotes");
    EXPECT_FALSE(ed.isTextChanged()) << "the typing undone too: the saved text again";
    ed.redo();
    EXPECT_TRUE(ed.isTextChanged());
    ed.redo();
    EXPECT_FALSE(ed.isTextChanged());
}

// A long text's finds agree with a plain search of its text, also for matches that cross the
// places where the large view's storage is divided.
TEST(EditorFindInALongText, AgreesWithAPlainSearch) {
    // Each block of the large view holds kBlockLength characters of the text as shown (a line
    // break one character): a match is put across every block end.
    std::string text;
    int shownLength = 0;
    int crossings = 0;
    while (shownLength < 3 * kBlockLength) {
        text += "a line of notes\r\n";
        shownLength += 16;
        const int blockEnd = (shownLength / kBlockLength + 1) * kBlockLength;
        if (blockEnd - shownLength < 40) {
            text +=
                std::string(static_cast<size_t>(blockEnd - shownLength - 3), 'z') + "NeedLe\r\n";
            shownLength = blockEnd + 4;
            ++crossings;
        }
    }
    ASSERT_EQ(crossings, 3);
    text += "needle";
    EditorWidget ed;
    ed.setText(text);
    const QString shown = ed.textBetween(0, ed.textLength());
    const QString term = QStringLiteral("needle");
    const int length = static_cast<int>(shown.size());
    ASSERT_EQ(shown.indexOf(QStringLiteral("NeedLe")), kBlockLength - 3);
    std::vector<int> froms = {0, 1, length - 6, length - 5, length, length + 3};
    for (qsizetype at = shown.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
         at = shown.indexOf(term, at + 1, Qt::CaseInsensitive)) {
        for (int d = -7; d <= 7; ++d) {
            froms.push_back(static_cast<int>(at) + d);
        }
    }
    for (const int from : froms) {
        for (const bool down : {true, false}) {
            SCOPED_TRACE(std::to_string(from) + (down ? " down" : " up"));
            qsizetype want = -1;
            if (down && from >= 0 && from <= length) {
                want = shown.indexOf(term, from, Qt::CaseInsensitive);
            } else if (!down && std::min(from, length) - 6 >= 0) {
                want = shown.lastIndexOf(term, std::min(from, length) - 6, Qt::CaseInsensitive);
            }
            const std::optional<TextRange> got = ed.find(u"nEEdle", std::max(from, 0), down);
            ASSERT_EQ(got.has_value(), want >= 0);
            if (got) {
                EXPECT_EQ(got->start, want);
                EXPECT_EQ(got->end, want + 6);
            }
        }
    }
}

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += "line " + std::to_string(1000 + i) + "\r\n";
        }
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.setText(text);
        ed.setCaretToStart();
    }
    // The text position drawn at the top left of the editor.
    int topLeft() const { return ed.characterAt(QPoint(6, 8)); }
    void wheel(int delta) {
        const QPoint at(50, 50);
        QWheelEvent event(at, ed.mouseTarget()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ed.mouseTarget(), &event);
        QCoreApplication::processEvents();
    }
    EditorWidget ed;
};

TEST_F(EditorScreen, TheWheelScrollsByLinesAndPartsOfANotchAddUp) {
    ASSERT_EQ(topLeft(), 0);
    wheel(-120);
    EXPECT_EQ(topLeft(), ed.textBetween(0, ed.textLength()).indexOf("line 1003"));
    for (int i = 0; i < 3; ++i) {
        wheel(-40);  // a touchpad's small steps: one notch in all
    }
    EXPECT_EQ(topLeft(), ed.textBetween(0, ed.textLength()).indexOf("line 1006"));
    wheel(240);
    EXPECT_EQ(topLeft(), 0);
}

// The wheel stops with the text's last line at the bottom of the view.
TEST_F(EditorScreen, TheWheelStopsAtTheTextsEnd) {
    const int linesShown = ed.mouseTarget()->height() / ed.caretRectAt(0).height();
    ed.setCaretToStart();
    for (int i = 0; i < 100; ++i) {
        wheel(-120);
    }
    // Every line has ten characters ("line 1199" and its break): about a view's height of
    // them is shown above the end, not a few lines only.
    EXPECT_LE(topLeft(), ed.textLength() - 10 * (linesShown - 2)) << topLeft();
    EXPECT_GT(topLeft(), ed.textLength() - 10 * (linesShown + 2)) << topLeft();
}

TEST_F(EditorScreen, ALargerFontDrawsLargerLines) {
    const int before = ed.caretRectAt(1).height();
    QFont font = ed.font();
    font.setPointSize(font.pointSize() * 3);
    ed.setFont(font);
    QCoreApplication::processEvents();
    EXPECT_GT(ed.caretRectAt(1).height(), before * 2);
}

// Text composed in an input method is no text until committed; then it is typed at the caret.
TEST(EditorInput, ComposedTextCountsWhenCommitted) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.setText("ab");
    ed.select({1, 1});
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(keyTarget(ed), &composing);
    ed.mouseTarget()->repaint();  // drawn in the text at the caret
    EXPECT_EQ(ed.text(), "ab");
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf16(u"\u304B"));
    QCoreApplication::sendEvent(keyTarget(ed), &committed);
    EXPECT_EQ(ed.text(), "a\u304Bb");
    EXPECT_EQ(ed.caretPosition(), 2);
}

// The input method's questions answered as the plain text editor answers them: the caret's
// line and positions in it, the selection, the caret's rectangle.
TEST(EditorInput, AnswersTheInputMethodsQuestions) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.setText("first\r\nsecond line\r\nthird");
    ed.select({9, 12});  // "ond", the caret after it
    QWidget* w = keyTarget(ed);
    const auto ask = [w](Qt::InputMethodQuery q) { return w->inputMethodQuery(q); };
    EXPECT_EQ(ask(Qt::ImSurroundingText).toString(), "second line");
    EXPECT_EQ(ask(Qt::ImCursorPosition).toInt(), 6);
    EXPECT_EQ(ask(Qt::ImAnchorPosition).toInt(), 3);
    EXPECT_EQ(ask(Qt::ImAbsolutePosition).toInt(), 12);
    EXPECT_EQ(ask(Qt::ImCurrentSelection).toString(), "ond");
    EXPECT_EQ(ask(Qt::ImTextBeforeCursor).toString(), "first\nsecond");
    EXPECT_EQ(ask(Qt::ImTextAfterCursor).toString(), " line\nthird");
    EXPECT_TRUE(ask(Qt::ImEnabled).toBool());
    EXPECT_FALSE(ask(Qt::ImReadOnly).toBool());
    EXPECT_EQ(ask(Qt::ImHints).toInt(), static_cast<int>(Qt::ImhMultiLine));
    EXPECT_EQ(ask(Qt::ImFont).value<QFont>(), ed.font());
    const QRect caret = ed.caretRectAt(12);
    const QRectF asked = ask(Qt::ImCursorRectangle).toRectF();
    EXPECT_NEAR(asked.left(), caret.left(), 1.5);
    EXPECT_NEAR(asked.top(), caret.top(), 1.5);
    EXPECT_NEAR(asked.height(), caret.height(), 1.5);
    const QRectF anchor = ask(Qt::ImAnchorRectangle).toRectF();
    EXPECT_NEAR(anchor.left(), ed.caretRectAt(9).left(), 1.5);
}

// Every caret move tells the input method, so its window follows the caret.
TEST(EditorInput, TellsTheInputMethodOfEveryCaretMove) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ed));
    ed.setText("abc def\r\nghi");
    ed.giveFocus();
    ed.select({0, 0});
    QSignalSpy told(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Step steps[] = {{Qt::Key_Right, kNone},
                          {Qt::Key_End, kNone},
                          {Qt::Key_Down, kNone},
                          {Qt::Key_Left, kCtrl},
                          {Qt::Key_End, kShift}};
    qreal lastX = QGuiApplication::inputMethod()->cursorRectangle().x();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        const qsizetype before = told.count();
        QTest::keyClick(keyTarget(ed), s.key, s.modifiers);
        EXPECT_GT(told.count(), before);
        const qreal x = QGuiApplication::inputMethod()->cursorRectangle().x();
        EXPECT_NE(x, lastX) << "the rectangle is the caret's new one";
        lastX = x;
    }
    const qsizetype before = told.count();
    QTest::keyClicks(keyTarget(ed), "x");
    EXPECT_GT(told.count(), before) << "typing moves the caret too";
}

// A key whose text is a character beyond the BMP (its surrogate pair) types that character, in
// either view whatever the run tests.
TEST(EditorInput, AKeyOfACharacterBeyondTheBmpTypesIt) {
    const qsizetype saved = EditorWidget::largeTextThreshold();
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "plain text editor");
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.setText("ab");
        ASSERT_EQ(ed.showsLargeView(), large);
        ed.select({1, 1});
        const QString pair = QString::fromUtf16(u"\U0001F600");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, pair);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, pair);
        QCoreApplication::sendEvent(keyTarget(ed), &press);
        QCoreApplication::sendEvent(keyTarget(ed), &release);
        EXPECT_EQ(ed.text(), "a\U0001F600b");
        EXPECT_EQ(ed.caretPosition(), 3);
    }
}

// The caret's positions going down a long paragraph screen line by screen line from its start:
// where each screen line starts.
std::vector<int> screenLineStarts(EditorWidget& ed, int paragraphEnd) {
    std::vector<int> starts{ed.caretPosition()};
    while (ed.caretPosition() < paragraphEnd) {
        QTest::keyClick(keyTarget(ed), Qt::Key_Down);
        if (ed.caretPosition() == starts.back()) {
            break;
        }
        starts.push_back(ed.caretPosition());
    }
    return starts;
}

// A paragraph much longer than the large view lays out at once wraps at the same places in
// both views: no word or web address is broken where the large view cuts it.
TEST(EditorWrapping, ALongParagraphWrapsAsInThePlainTextEditor) {
    std::string paragraph;
    while (paragraph.size() < 3 * 4096 + 500) {
        paragraph +=
            "lorem ipsum dolor sit amet, consectetur https://example.com/a/b/c adipiscing ";
    }
    const qsizetype saved = EditorWidget::largeTextThreshold();
    std::vector<int> starts[2];
    std::vector<int> after[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 400, 300));
        ed.setText(paragraph + "\r\nend");
        ASSERT_EQ(ed.showsLargeView(), large);
        ed.select({0, 0});
        starts[large] = screenLineStarts(ed, static_cast<int>(paragraph.size()));
        // Typed into far into the paragraph, it wraps as the plain text editor still.
        ed.select({9000, 9000});
        QTest::keyClicks(keyTarget(ed), "a few more words");
        ed.select({0, 0});
        after[large] = screenLineStarts(ed, static_cast<int>(paragraph.size()) + 16);
    }
    EXPECT_EQ(after[1], after[0]);
    ASSERT_GT(starts[0].size(), 150u);
    for (size_t i = 0; i < std::min(starts[0].size(), starts[1].size()); ++i) {
        ASSERT_EQ(starts[1][i], starts[0][i]) << "screen line " << i;
    }
    EXPECT_EQ(starts[1].size(), starts[0].size());
}

// Home and End on wrapped lines, at a space and inside a word too long for a line, go where the
// plain text editor's go.
TEST(EditorWrapping, HomeAndEndOfWrappedLinesAsInThePlainTextEditor) {
    const std::string text = std::string(300, 'x') +
                             " lorem ipsum dolor sit amet consectetur "
                             "adipiscing elit sed do eiusmod tempor";
    const qsizetype saved = EditorWidget::largeTextThreshold();
    std::vector<int> seen[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 200, 300));
        ed.setText(text);
        for (const int at : {5, 60, 120, 290, 310, 330, 360}) {
            ed.select({at, at});
            QTest::keyClick(keyTarget(ed), Qt::Key_End);
            seen[large].push_back(ed.caretPosition());
            QTest::keyClick(keyTarget(ed), Qt::Key_Home);
            seen[large].push_back(ed.caretPosition());
        }
    }
    EXPECT_EQ(seen[1], seen[0]);
}

// Home and End on every screen line of a paragraph the large view lays out in parts, the lines
// just before its cuts too, go where the plain text editor's go.
TEST(EditorWrapping, HomeAndEndAroundTheCutsOfALongParagraphAsInThePlainTextEditor) {
    std::string paragraph;
    while (paragraph.size() < 3 * 4096 + 500) {
        paragraph += "lorem ipsum dolor sit amet, consectetur adipiscing ";
    }
    const qsizetype saved = EditorWidget::largeTextThreshold();
    std::vector<int> starts[2];
    std::vector<std::pair<int, int>> endsAndHomes[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 400, 300));
        ed.setText(paragraph);
        ed.select({0, 0});
        starts[large] = screenLineStarts(ed, static_cast<int>(paragraph.size()));
        for (const int start : starts[large]) {
            ed.select({start, start});
            QTest::keyClick(keyTarget(ed), Qt::Key_End);
            const int end = ed.caretPosition();
            QTest::keyClick(keyTarget(ed), Qt::Key_Home);
            endsAndHomes[large].emplace_back(end, ed.caretPosition());
        }
    }
    ASSERT_GT(starts[0].size(), 150u);
    ASSERT_EQ(starts[1], starts[0]);
    for (size_t i = 0; i < starts[0].size(); ++i) {
        EXPECT_EQ(endsAndHomes[1][i], endsAndHomes[0][i]) << "screen line from " << starts[0][i];
    }
}

// Page Down and Page Up turn the same screen lines in both views, and the scroll bar gives a
// long paragraph its share of the bar.
TEST(EditorPaging, PagesAndTheScrollBarAsInThePlainTextEditor) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(1000 + i) + "\r\n";
    }
    std::string paragraph;
    while (paragraph.size() < 6000) {
        paragraph += "lorem ipsum dolor sit amet ";
    }
    struct Seen {
        std::vector<int> carets;
        std::vector<int> tops;
        double thumbShare = 0;
        size_t screenLines = 0;
        int pageLines = 0;  // the lines a page turned first
    };
    const qsizetype saved = EditorWidget::largeTextThreshold();
    Seen seen[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.setText(text);
        ASSERT_EQ(ed.showsLargeView(), large);
        ed.select({0, 0});
        const auto look = [&] {
            seen[large].carets.push_back(ed.caretPosition());
            seen[large].tops.push_back(ed.characterAt(QPoint(6, 8)));
        };
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}) {
            QTest::keyClick(keyTarget(ed), key);
            look();
        }
        // A text of three long paragraphs: the large view's thumb shows the view's share of
        // its screen lines. (The plain text editor's bar counts a paragraph it has not laid
        // out yet as one line, so only the screen lines are taken from it.)
        const std::string three = paragraph + "\r\n" + paragraph + "\r\n" + paragraph;
        ed.setText(three);
        QCoreApplication::processEvents();
        auto* area = qobject_cast<QAbstractScrollArea*>(ed.mouseTarget()->parentWidget());
        ASSERT_NE(area, nullptr);
        const QScrollBar* bar = area->verticalScrollBar();
        seen[large].thumbShare =
            static_cast<double>(bar->pageStep()) / (bar->maximum() + bar->pageStep());
        ed.select({0, 0});
        seen[large].screenLines = screenLineStarts(ed, static_cast<int>(three.size())).size();
        seen[large].pageLines = seen[large].tops[0] / 10;  // each line is 10 characters
        // The bar dragged to its end shows the text's end; to its start, the start.
        QScrollBar* dragged = area->verticalScrollBar();
        dragged->setValue(dragged->maximum());
        const int topAtEnd = ed.characterAt(QPoint(6, 8));
        EXPECT_GT(topAtEnd, static_cast<int>(three.size()) - 1000);
        ed.caretRectAt(static_cast<int>(three.size()));
        EXPECT_EQ(ed.characterAt(QPoint(6, 8)), topAtEnd) << "the end was in view";
        dragged->setValue(0);
        EXPECT_EQ(ed.characterAt(QPoint(6, 8)), 0);
    }
    EXPECT_EQ(seen[1].carets, seen[0].carets);
    EXPECT_EQ(seen[1].tops, seen[0].tops);
    EXPECT_EQ(seen[1].screenLines, seen[0].screenLines);
    const double share = static_cast<double>(seen[0].pageLines) / seen[0].screenLines;
    EXPECT_NEAR(seen[1].thumbShare, share, share * 0.25);
}

// The context menu's entries, and the keys they show, as the plain text editor's.
TEST(EditorMenu, TheContextMenuShowsTheEntriesAndTheirKeys) {
    const qsizetype saved = EditorWidget::largeTextThreshold();
    QStringList entries[2];
    for (const bool large : {false, true}) {
        EditorWidget::setLargeTextThreshold(large ? 0 : kLargeTextBytes);
        EditorWidget ed;
        EditorWidget::setLargeTextThreshold(saved);
        ASSERT_TRUE(shown(ed, 300, 200));
        ed.setText("some text");
        ed.select({0, 4});
        QStringList& seen = entries[large];
        QTimer::singleShot(0, [&seen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (const QAction* a : menu->actions()) {
                seen << (a->isSeparator() ? QStringLiteral("--") : a->text());
            }
            menu->close();
        });
        const QPoint at = ed.caretRectAt(2).center();
        QContextMenuEvent open(QContextMenuEvent::Mouse, at, ed.mouseTarget()->mapToGlobal(at));
        QCoreApplication::sendEvent(ed.mouseTarget(), &open);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(entries[0].isEmpty());
    EXPECT_TRUE(entries[0].join(' ').contains(QKeySequence(QKeySequence::Copy).toString()))
        << entries[0].join(' ').toStdString();
    EXPECT_EQ(entries[1], entries[0]);
}

// The caret's blink draws the caret again, not the whole view.
TEST(EditorPainting, TheCaretBlinkRepaintsOnlyTheCaret) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ed));
    ed.setText("line one\r\nline two\r\nline three");
    ed.giveFocus();
    ed.select({3, 3});
    QCoreApplication::processEvents();
    struct PaintWatch : QObject {
        std::vector<QRect> painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted.push_back(static_cast<QPaintEvent*>(e)->rect());
            }
            return false;
        }
    } watch;
    ed.mouseTarget()->installEventFilter(&watch);
    // The next paints come from the blink alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted.size() >= 2; }, 10000));
    ed.mouseTarget()->removeEventFilter(&watch);
    for (const QRect& r : watch.painted) {
        EXPECT_LE(r.width(), 12) << "a blink painted " << r.width() << " x " << r.height();
        EXPECT_LE(r.height(), ed.caretRectAt(3).height() + 4);
    }
}

// Text dragged in from another program goes in where it is dropped.
TEST(EditorInput, DroppedTextGoesInWhereItIsDropped) {
    EditorWidget ed;
    ASSERT_TRUE(shown(ed, 300, 200));
    ed.setText("first\r\nsecond");
    const QRect at = ed.caretRectAt(7);      // the start of "second"
    const QPoint point(1, at.center().y());  // in the margin before the line
    QMimeData mime;
    mime.setText(QStringLiteral("new "));
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed.mouseTarget(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed.mouseTarget(), &move);
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ed.mouseTarget(), &drop);
    EXPECT_EQ(ed.text(), "first\r\nnew second");
}

}  // namespace
}  // namespace tw::ui
