#pragma once
// Placing the search box, the contact list and the editor in the main window's client area.

#include <QRect>

class QWidget;

namespace tw::ui {

// Where the three controls go: the search box keeps its measured size, negative widths and
// heights become 0.
struct LayoutRects {
    QRect searchBox;
    QRect contactList;
    QRect editor;
};

// The layout for a client area W x H, a toolbar T high and a search box B x C.
LayoutRects layoutRects(int width, int height, int toolbarHeight, int searchWidth,
                        int searchHeight);

// Lays out search box, contact list and editor for the window's current client size.
void RESIZE(const QWidget& window, const QWidget& toolbar, QWidget& searchBox, QWidget& contactList,
            QWidget& editor);

}  // namespace tw::ui
