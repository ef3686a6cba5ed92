// The layout of search box, contact list and editor for measured client, toolbar and search-box
// sizes, and its application to real widgets.

#include "ui/window/layout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tw::ui {
namespace {

// Each row pairs measured inputs with the three rectangles that layoutRects must return for them,
// so a new size is covered by adding a row to kCases. The expected values are written out as
// literals rather than computed, so they check the arithmetic independently.
struct LayoutCase {
    const char* name;
    int width, height, toolbar, searchWidth, searchHeight;
    QRect search, list, editor;
};

// In the first row the editor starts at 10 + 400 + 5 = 415 and is 1000 - 10 - 415 = 575 wide; the
// list starts at 70 + 200 + 10 = 280 and is 700 - 50 - 280 = 370 high.
const LayoutCase kCases[] = {
    {"example client 1000x700, toolbar 60", 1000, 700, 60, 400, 200, QRect(10, 70, 400, 200),
     QRect(10, 280, 400, 370), QRect(415, 70, 575, 580)},
    {"client 800x800, toolbar 70", 800, 800, 70, 400, 200, QRect(10, 80, 400, 200),
     QRect(10, 290, 400, 460), QRect(415, 80, 375, 670)},
    // The editor's left edge and width follow the measured search box; the list stays 400 wide.
    {"search box 300x100", 1000, 700, 60, 300, 100, QRect(10, 70, 300, 100),
     QRect(10, 180, 400, 470), QRect(315, 70, 675, 580)},
    {"width 425 leaves the editor no width", 425, 700, 60, 400, 200, QRect(10, 70, 400, 200),
     QRect(10, 280, 400, 370), QRect(415, 70, 0, 580)},
    {"too small: negative sizes become 0", 300, 250, 60, 400, 200, QRect(10, 70, 400, 200),
     QRect(10, 280, 400, 0), QRect(415, 70, 0, 130)},
    {"minimized: client 0x0", 0, 0, 60, 400, 200, QRect(10, 70, 400, 200), QRect(10, 280, 400, 0),
     QRect(415, 70, 0, 0)},
};

TEST(LayoutRects, PlacesTheThreeControls) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const LayoutRects r =
            layoutRects(c.width, c.height, c.toolbar, c.searchWidth, c.searchHeight);
        EXPECT_EQ(r.searchBox, c.search);
        EXPECT_EQ(r.contactList, c.list);
        EXPECT_EQ(r.editor, c.editor);
    }
}

TEST(LayoutRects, BottomsAreFiftyAboveTheClientEdge) {
    for (int t : {0, 45, 60, 83}) {
        SCOPED_TRACE(t);
        const LayoutRects r = layoutRects(1200, 900, t, 400, 200);
        EXPECT_EQ(r.searchBox.top(), t + 10);
        EXPECT_EQ(r.editor.top(), t + 10);
        // Top plus height is used because QRect::bottom() is one less than that sum. For toolbar
        // 83 the list starts at 303 and is 547 high, which gives 850.
        EXPECT_EQ(r.contactList.top() + r.contactList.height(), 900 - 50);
        EXPECT_EQ(r.editor.top() + r.editor.height(), 900 - 50);
        EXPECT_EQ(r.editor.left() + r.editor.width(), 1200 - 10);
    }
}

TEST(Resize, MovesRealWidgetsByTheirMeasuredSizes) {
    // The window is never shown, so no layout pass or window system changes the geometry; as
    // parent it also deletes the four child widgets.
    QWidget window;
    window.resize(1000, 700);
    auto* toolbar = new QWidget(&window);
    toolbar->setGeometry(0, 0, 1000, 60);
    auto* search = new QWidget(&window);
    // Only the size matters here: the position 0,0 must be replaced by 10,70.
    search->setGeometry(0, 0, 400, 200);
    auto* list = new QWidget(&window);
    auto* editor = new QWidget(&window);

    RESIZE(window, *toolbar, *search, *list, *editor);

    EXPECT_EQ(search->geometry(), QRect(10, 70, 400, 200));
    EXPECT_EQ(list->geometry(), QRect(10, 280, 400, 370));
    EXPECT_EQ(editor->geometry(), QRect(415, 70, 575, 580));
}

}  // namespace
}  // namespace tw::ui
