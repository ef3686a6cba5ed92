/*
 * Tests the two editor commands that insert a fixed text, a delimiter or a dated discussion stamp,
 * at the caret or over the selection. The text goes through the system clipboard, so the tests
 * check the editor and the clipboard together. Expected strings use CR LF, while positions come
 * from the editor's own text, where a line break is one character.
 */
#include "ui/editor/editor_inserts.h"

#include <gtest/gtest.h>

#include "ui/qt_print.h"

#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "support/fakes.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {
namespace {

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

void placeCaret(EditorWidget& ed, int position) {
    ed.select({position, position});
}

// The line (counted from 0) that text position `position` lies on.
qsizetype lineOf(const EditorWidget& ed, int position) {
    // A break comes back from textBetween as one paragraph separator, so the separators before a
    // position number its line.
    return ed.textBetween(0, position).count(QChar::ParagraphSeparator);
}

bool atLineStart(const EditorWidget& ed, int position) {
    // Position 0 is tested first because it has no character before it to look at.
    return position == 0 || ed.textBetween(position - 1, position) == QChar::ParagraphSeparator;
}

TEST(EditorInserts, TextsAreExact) {
    EXPECT_EQ(delimiterInsertText(), QString("\r\n++++\r\n\r\n"));
    // Three CR LF pairs and four plus signs: 3 * 2 + 4 = 10.
    EXPECT_EQ(delimiterInsertText().size(), 10);

    struct Case {
        LocalTime date;
        LocalTime time;
        const char* stamp;
    };
    // Both arguments carry a full date and time, but only one half of each may show. In the second
    // case 23:59:59 from the date argument and 2000-01-01 from the time argument must not appear.
    const Case cases[] = {
        {{2024, 3, 7, 0, 0, 0},
         {2024, 3, 7, 9, 5, 3},
         "Discussion: 03-07-2024  09:05:03  ---------"},
        {{1999, 12, 31, 23, 59, 59},
         {2000, 1, 1, 0, 0, 0},
         "Discussion: 12-31-1999  00:00:00  ---------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const QString text = discussionStampText(c.date, c.time);
        EXPECT_EQ(text, QString("\r\n") + c.stamp + "\r\n\r\n");
        EXPECT_EQ(text.size(), 49);
    }
}

TEST(EditorInserts, DelimiterAtTheEndOfALine) {
    EditorWidget ed;
    ed.setText("Line one\r\nLine two");
    // Known content beforehand makes the last check prove that the command overwrote it.
    QGuiApplication::clipboard()->setText("what the user copied");
    placeCaret(ed, 8);  // end of "Line one"

    INSERTDE(ed);

    EXPECT_EQ(ed.text(), "Line one\r\n++++\r\n\r\n\r\nLine two");
    EXPECT_FALSE(ed.textBetween(0, ed.textLength()).contains(u'\r')) << "no stray CR in the editor";
    EXPECT_EQ(ed.selection().start, ed.selection().end) << "nothing selected";
    // The caret was at 8, and the insert adds three breaks and four plus signs, 7 positions,
    // giving 15. The line's original break now follows the caret.
    EXPECT_EQ(ed.caretPosition(), 15);
    EXPECT_EQ(lineOf(ed, 15), 3) << "the line after the empty line";
    EXPECT_TRUE(atLineStart(ed, 15));
    EXPECT_EQ(clipboardText(), delimiterInsertText()) << "the delimiter replaced the clipboard";
}

TEST(EditorInserts, StampReplacesTheSelectionWithDateFirstThenTime) {
    EditorWidget ed;
    ed.setText("Hello World!");
    ed.select({6, 11});  // "World"
    test::FakeClock clock;
    // The date is read first, the time in a second reading: just before midnight and after.
    clock.readings = {{2024, 3, 7, 23, 59, 59}, {2024, 3, 8, 0, 0, 1}};

    INSERTDA(ed, clock);

    const std::string stamp = "\r\nDiscussion: 03-07-2024  00:00:01  ---------\r\n\r\n";
    EXPECT_EQ(ed.text(), "Hello " + stamp + "!");
    EXPECT_TRUE(clock.readings.empty()) << "two readings";
    EXPECT_FALSE(ed.textBetween(0, ed.textLength()).contains(u'\r'));
    // The stamp counts 45 characters in the editor (its three CR LF are one break each).
    EXPECT_EQ(ed.caretPosition(), 6 + 49 - 3);
    EXPECT_EQ(ed.selection().start, ed.selection().end) << "nothing selected";
    EXPECT_EQ(clipboardText(), fromText8(stamp));
}

TEST(EditorInserts, TheInsertedTextPastesAgainElsewhere) {
    EditorWidget ed;
    ed.setText("x");
    placeCaret(ed, 1);
    INSERTDE(ed);

    EditorWidget other;
    other.setText("y");
    placeCaret(other, 0);
    // Nothing sets the clipboard here: the paste relies on what INSERTDE left there.
    other.paste();
    EXPECT_EQ(other.text(), "\r\n++++\r\n\r\ny");
}

TEST(EditorInserts, APasteShowsEveryLineBreakFormAsOneBreak) {
    struct Case {
        const char* clip;
        const char* text;  // the editor's text afterwards, CR LF form
        int blocks;
    };
    // The last case has four blocks: a, an empty one, b, and the empty one after the closing CR.
    const Case cases[] = {
        {"a\r\nb", "a\r\nb", 2},
        {"a\rb", "a\r\nb", 2},
        {"a\nb", "a\r\nb", 2},
        {"a\r\n\r\nb\r", "a\r\n\r\nb\r\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        EditorWidget ed;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        ed.paste();
        EXPECT_EQ(ed.text(), c.text);
        EXPECT_EQ(ed.lineCount(), c.blocks);
        EXPECT_FALSE(ed.textBetween(0, ed.textLength()).contains(u'\r'));
    }
}

}  // namespace
}  // namespace tw::ui
