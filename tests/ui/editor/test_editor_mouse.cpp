// The mouse over the editor's text: word and line selection, dragging, drag and drop. Run
// against both views (see editor_test_app.cpp); the plain text editor is the reference.

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QTest>
#include <string>

#include "ui/editor/editor_widget.h"

namespace tw::ui {
namespace {

class EditorMouse : public ::testing::Test {
protected:
    void SetUp() override {
        editor.resize(400, 300);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // A point inside the character at text position `pos`, near its left edge.
    QPoint pointOf(int pos) {
        const QRect at = editor.caretRectAt(pos);
        return {at.x() + 1, at.center().y()};
    }
    QWidget* target() { return editor.mouseTarget(); }
    EditorWidget editor;
};

struct WordCase {
    int at;  // the character double-clicked
    TextRange selected;
};

// A double-click selects the word, or the run of punctuation, as the text engine divides them.
TEST_F(EditorMouse, DoubleClickSelectsTheWordUnderIt) {
    editor.setText("jo.smith@example.com one  two");
    const WordCase cases[] = {
        {4, {3, 8}},    {0, {0, 2}},    {2, {2, 3}},    {8, {8, 9}},
        {17, {17, 20}}, {21, {21, 24}}, {24, {21, 24}}, {25, {21, 24}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.at);
        editor.select({0, 0});
        QTest::mouseDClick(target(), Qt::LeftButton, {}, pointOf(c.at));
        EXPECT_EQ(editor.selection().start, c.selected.start);
        EXPECT_EQ(editor.selection().end, c.selected.end);
    }
}

}  // namespace
}  // namespace tw::ui
