// The mouse over the editor's text: word and line selection, dragging, drag and drop. Run
// against both views (see editor_test_app.cpp); the plain text editor is the reference.

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <string>

#include "ui/editor/editor_widget.h"

namespace tw::ui {
namespace {

// An editor showing `text`, on the screen.
class ShownEditor {
public:
    explicit ShownEditor(const std::string& text) {
        editor.resize(400, 300);
        editor.show();
        shown = QTest::qWaitForWindowExposed(&editor);
        editor.setText(text);
        editor.select({0, 0});
    }
    // A point inside the character at text position `pos`, near its left edge.
    QPoint pointOf(int pos) {
        const QRect at = editor.caretRectAt(pos);
        return {at.x() + 1, at.center().y()};
    }
    // A point in the right half of the character at `pos`.
    QPoint rightHalfOf(int pos) {
        const QRect a = editor.caretRectAt(pos);
        const QRect b = editor.caretRectAt(pos + 1);
        return {(a.x() + 3 * b.x()) / 4, a.center().y()};
    }
    QWidget* target() { return editor.mouseTarget(); }
    EditorWidget editor;
    bool shown = false;
};

// Sends a mouse event of `type` at `p` with the left button held (or just released).
void sendMouse(QWidget* w, QEvent::Type type, QPoint p) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, p, w->mapToGlobal(p), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// A press and a release, then the double-click's event, as a window system sends them.
void doubleClick(QWidget* w, QPoint p) {
    sendMouse(w, QEvent::MouseButtonPress, p);
    sendMouse(w, QEvent::MouseButtonRelease, p);
    sendMouse(w, QEvent::MouseButtonDblClick, p);
}

struct WordCase {
    int at;  // the character double-clicked
    TextRange selected;
};

// A double-click selects the word, or the run of punctuation, as the text engine divides them.
TEST(EditorMouse, DoubleClickSelectsTheWordUnderIt) {
    const WordCase cases[] = {
        {4, {3, 8}},    {0, {0, 2}},    {2, {2, 3}},    {8, {8, 9}},
        {17, {17, 20}}, {21, {21, 24}}, {24, {21, 24}}, {25, {21, 24}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.at);
        ShownEditor s("jo.smith@example.com one  two");
        ASSERT_TRUE(s.shown);
        doubleClick(s.target(), s.pointOf(c.at));
        sendMouse(s.target(), QEvent::MouseButtonRelease, s.pointOf(c.at));
        EXPECT_EQ(s.editor.selection().start, c.selected.start);
        EXPECT_EQ(s.editor.selection().end, c.selected.end);
    }
}

// A third click on the same place selects the whole line with its break.
TEST(EditorMouse, TripleClickSelectsTheLine) {
    const WordCase cases[] = {{14, {11, 23}}, {2, {0, 11}}, {25, {23, 28}}};
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.at);
        ShownEditor s("first line\r\nsecond line\r\nthird");
        ASSERT_TRUE(s.shown);
        const QPoint p = s.pointOf(c.at);
        doubleClick(s.target(), p);
        sendMouse(s.target(), QEvent::MouseButtonRelease, p);
        sendMouse(s.target(), QEvent::MouseButtonPress, p);
        sendMouse(s.target(), QEvent::MouseButtonRelease, p);
        EXPECT_EQ(s.editor.selection().start, c.selected.start);
        EXPECT_EQ(s.editor.selection().end, c.selected.end);
    }
}

// A double-click, then a drag with the button held: the selection grows by whole words.
TEST(EditorMouse, DoubleClickThenDragSelectsByWords) {
    // The end goes to the nearer end of the word the mouse is on.
    const WordCase cases[] = {{16, {4, 18}}, {9, {4, 8}}, {1, {3, 7}}, {5, {4, 7}}, {21, {4, 23}}};
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.at);
        ShownEditor s("one two three four five");
        ASSERT_TRUE(s.shown);
        doubleClick(s.target(), s.pointOf(5));
        sendMouse(s.target(), QEvent::MouseMove, s.rightHalfOf(c.at));
        sendMouse(s.target(), QEvent::MouseButtonRelease, s.rightHalfOf(c.at));
        EXPECT_EQ(s.editor.selection().start, c.selected.start);
        EXPECT_EQ(s.editor.selection().end, c.selected.end);
    }
}

// A drag that leaves the view below keeps scrolling and selecting while the mouse rests there.
TEST(EditorMouse, ADragBelowTheViewScrollsOnWhileTheMouseRests) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "line " + std::to_string(1000 + i) + "\r\n";
    }
    ShownEditor s(text);
    ASSERT_TRUE(s.shown);
    sendMouse(s.target(), QEvent::MouseButtonPress, s.pointOf(2));
    const int anchor = s.editor.selection().start;
    const QPoint below(20, s.target()->height() + 30);
    QCursor::setPos(s.target()->mapToGlobal(below));
    sendMouse(s.target(), QEvent::MouseMove, below);
    const int first = s.editor.selection().end;
    // No further mouse event: the view goes on by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.editor.selection().end > first + 50; }, 10000));
    sendMouse(s.target(), QEvent::MouseButtonRelease, below);
    const int released = s.editor.selection().end;
    EXPECT_EQ(s.editor.selection().start, anchor);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.editor.selection().end, released) << "stops with the release";
}

// Scrolling on below the view stops with the text's last line at the view's bottom: the view
// is never scrolled past the end.
TEST(EditorMouse, ADragBelowTheViewStopsScrollingAtTheEnd) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "line " + std::to_string(1000 + i) + "\r\n";
    }
    text += "last";
    ShownEditor s(text);
    ASSERT_TRUE(s.shown);
    const int end = s.editor.textLength();
    sendMouse(s.target(), QEvent::MouseButtonPress, s.pointOf(2));
    const QPoint below(20, s.target()->height() + 30);
    QCursor::setPos(s.target()->mapToGlobal(below));
    sendMouse(s.target(), QEvent::MouseMove, below);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.editor.selection().end == end; }, 10000));
    QTest::qWait(600);  // the timer goes on a few more steps
    sendMouse(s.target(), QEvent::MouseButtonRelease, below);
    // The top line shown is a full view's height of lines before the last one.
    const int top = s.editor.characterAt({6, 8});
    ASSERT_GE(top, 0);
    const int lineHeight = s.editor.caretRectAt(end).height();
    const int linesShown = s.target()->height() / lineHeight;
    EXPECT_LE(top, end - 10 * (linesShown - 2)) << "top character " << top << " of " << end;
}

// A drag that ends below the text's last line selects to the end of the text, wherever the
// mouse is across; so does a click there put the caret.
TEST(EditorMouse, BelowTheLastLineIsTheEndOfTheText) {
    const std::string text = "first line\r\nlast line of the text";
    const int end = 32;
    ShownEditor s(text);
    ASSERT_TRUE(s.shown);
    const QPoint below(s.pointOf(3).x(), s.pointOf(end).y() + 60);
    ASSERT_LT(below.y(), s.target()->height()) << "the point is inside the view";
    sendMouse(s.target(), QEvent::MouseButtonPress, s.pointOf(2));
    sendMouse(s.target(), QEvent::MouseMove, below);
    sendMouse(s.target(), QEvent::MouseButtonRelease, below);
    EXPECT_EQ(s.editor.selection().start, 2);
    EXPECT_EQ(s.editor.selection().end, end);
    sendMouse(s.target(), QEvent::MouseButtonPress, below);
    sendMouse(s.target(), QEvent::MouseButtonRelease, below);
    EXPECT_EQ(s.editor.caretPosition(), end);
}

// A press on the selection keeps it (it may be dragged away); released without a drag, the
// caret goes where it was pressed.
TEST(EditorMouse, APressOnTheSelectionKeepsItUntilTheRelease) {
    ShownEditor s("alpha beta gamma");
    ASSERT_TRUE(s.shown);
    s.editor.select({6, 10});
    sendMouse(s.target(), QEvent::MouseButtonPress, s.pointOf(8));
    EXPECT_EQ(s.editor.selection().start, 6);
    EXPECT_EQ(s.editor.selection().end, 10);
    sendMouse(s.target(), QEvent::MouseButtonRelease, s.pointOf(8));
    EXPECT_EQ(s.editor.selection().start, 8);
    EXPECT_EQ(s.editor.selection().end, 8);
}

// A press on a link and a drag from it select text, as anywhere else.
TEST(EditorMouse, ADragFromALinkSelects) {
    ShownEditor s("see http://example.com/x now");
    ASSERT_TRUE(s.shown);
    sendMouse(s.target(), QEvent::MouseButtonPress, s.pointOf(10));
    sendMouse(s.target(), QEvent::MouseMove, s.pointOf(26));
    sendMouse(s.target(), QEvent::MouseButtonRelease, s.pointOf(26));
    EXPECT_EQ(s.editor.selection().start, 10);
    EXPECT_EQ(s.editor.selection().end, 26);
}

}  // namespace
}  // namespace tw::ui
