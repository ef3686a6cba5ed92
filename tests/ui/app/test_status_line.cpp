// The status line's text reaches screen readers: its accessible name stays "Status" and its
// accessible description is the current text, whatever was shown before.

#include "ui/window/status_line.h"

#include <string>
#include <vector>

#include <QAccessible>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

// The text a tool tip shows, without its markup ("" for none).
QString toolTipText(const QWidget& widget) {
    return QTextDocumentFragment::fromHtml(widget.toolTip()).toPlainText();
}

TEST(StatusLineAccessibility, TheCurrentTextIsTheDescription) {
    QWidget window;
    StatusLine status(&window);
    const std::vector<std::string> texts = {"Records: 3", "Not found", "Not found",
                                            "Caf\u00E9 saved", ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        status.setText(text);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&status);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), "Status");
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromStdString(text));
        EXPECT_EQ(status.text(), QString::fromStdString(text));
        EXPECT_EQ(static_cast<const QLabel&>(status).text(), status.text());
    }
}

// A text of megabytes (a long title with " saved") is kept whole, but the line draws only its
// start, never half of a character.
TEST(StatusLine, ALongTextIsKeptWholeAndDrawnFromItsStart) {
    QWidget window;
    StatusLine status(&window);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"just drawn whole", std::string(StatusLine::kShownUnits, 'x')},
        {"a megabyte", std::string(1 << 20, 'y') + " saved"},
        {"a pair at the cut", std::string(StatusLine::kShownUnits - 1, 'a') + "\U0001F600 saved"},
        {"a pair at the tool tip's cut",
         std::string(StatusLine::kToolTipUnits - 1, 'b') + "\U0001F600 saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.setText(c.text);
        const QString whole = QString::fromStdString(c.text);
        EXPECT_EQ(status.text(), whole);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&status);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Description), whole);
        const QString drawn = static_cast<const QLabel&>(status).text();
        EXPECT_LE(drawn.size(), StatusLine::kShownUnits);
        EXPECT_TRUE(whole.startsWith(drawn));
        EXPECT_FALSE(drawn.isEmpty());
        EXPECT_FALSE(drawn.back().isHighSurrogate());
        if (whole.size() <= StatusLine::kShownUnits) {
            EXPECT_EQ(drawn, whole);
        }
        // Cut off, so readable in the tool tip: whole, or its start and "…" for a huge text.
        const QString tip = toolTipText(status);
        if (whole.size() <= StatusLine::kToolTipUnits) {
            EXPECT_TRUE(tip == whole);
        } else {
            EXPECT_LE(tip.size(), StatusLine::kToolTipUnits + 1);
            EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
            EXPECT_TRUE(whole.startsWith(tip.chopped(1)));
            EXPECT_FALSE(tip.chopped(1).back().isHighSurrogate());
        }
    }
}

// A text too long for the line is readable whole as its tool tip; one that fits has none.
TEST(StatusLineToolTip, ATextCutOffIsShownWholeAsTheToolTip) {
    const std::string longText =
        "Not saved: crm.txt stays in Windows-1252; the text is kept in the editor";
    QWidget window;
    StatusLine status(&window);
    window.show();
    status.resize(120, 20);
    status.setText(longText);
    EXPECT_EQ(toolTipText(status), QString::fromStdString(longText));
    EXPECT_TRUE(Qt::mightBeRichText(status.toolTip())) << "so that it wraps";
    status.resize(status.fontMetrics().horizontalAdvance(QString::fromStdString(longText)) + 40,
                  20);
    EXPECT_EQ(status.toolTip(), "") << "fits after the window grew";
    status.resize(120, 20);
    EXPECT_EQ(toolTipText(status), QString::fromStdString(longText)) << "cut again";
    const std::string marked = "Jo <b>Smith</b> & Sons, <i>Ltd</i> saved, all of it as typed";
    status.setText(marked);
    EXPECT_EQ(toolTipText(status), QString::fromStdString(marked)) << "markup in the text is text";
    status.setText("Records: 3");
    EXPECT_EQ(status.toolTip(), "");
}

}  // namespace
}  // namespace tw::ui
