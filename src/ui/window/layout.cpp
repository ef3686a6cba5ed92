#include "ui/window/layout.h"

#include <algorithm>

#include <QWidget>

namespace tw::ui {

namespace {

constexpr int kMargin = 10;     // left margin and gap under the toolbar
constexpr int kListGap = 20;    // toolbar + search box + this = top of the contact list
constexpr int kListSlack = 70;  // height the left column leaves for margins and status line
constexpr int kEditorGap = 15;  // search box width + this = left edge of the editor
constexpr int kEditorSlack = 25;
constexpr int kEditorBottom = 60;
constexpr int kListWidth = 400;

QRect sized(int x, int y, int width, int height) {
    return {x, y, std::max(0, width), std::max(0, height)};
}

}  // namespace

LayoutRects layoutRects(int width, int height, int toolbarHeight, int searchWidth,
                        int searchHeight) {
    const int t = toolbarHeight;
    LayoutRects r;
    r.searchBox = sized(kMargin, t + kMargin, searchWidth, searchHeight);
    r.contactList = sized(kMargin, t + searchHeight + kListGap, kListWidth,
                          height - t - searchHeight - kListSlack);
    r.editor = sized(searchWidth + kEditorGap, t + kMargin, width - searchWidth - kEditorSlack,
                     height - t - kEditorBottom);
    return r;
}

// Moves the search box under the toolbar, then fits the list below it and the editor beside it.
void RESIZE(const QWidget& window, const QWidget& toolbar, QWidget& searchBox, QWidget& contactList,
            QWidget& editor) {
    const int t = toolbar.frameGeometry().height();
    searchBox.move(kMargin, t + kMargin);
    const QSize box = searchBox.frameGeometry().size();
    const LayoutRects r =
        layoutRects(window.width(), window.height(), t, box.width(), box.height());
    contactList.setGeometry(r.contactList);
    editor.setGeometry(r.editor);
}

}  // namespace tw::ui
