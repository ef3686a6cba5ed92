#pragma once
// The main window's toolbar: nine buttons with captions under 32 x 32 icons and two fixed gaps.

#include <array>
#include <functional>

#include <QToolBar>

namespace tw::ui {

struct ToolbarEntry {
    const char* caption;  // nullptr for a gap
    int command;          // 0 for a gap
    const char* icon;     // icon resource name; nullptr for a gap
    int gapWidth;         // width in pixels of a gap; 0 for a button
};

// The entries in order: Exit, All, Save, New, Delete, a 49-pixel gap, Show All, a 9-pixel gap,
// Save All, Up, Down.
const std::array<ToolbarEntry, 11>& toolbarEntries();

// The names assistive technology gives the toolbar and its overflow button.
inline constexpr char kToolbarName[] = "Toolbar";
inline constexpr char kMoreButtonsName[] = "More buttons";

// The icon of a resource name ("xlogo" -> ":/icons/xlogo.svg").
QIcon resourceIcon(const char* name);

class Toolbar final : public QToolBar {
    Q_OBJECT
public:
    // Builds the entries; pressing a button calls `fire` with its command.
    Toolbar(std::function<void(int)> fire, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new palette (a light or dark desktop theme) redraws the icons in its colours.
    void changeEvent(QEvent* event) override;

private:
    // Gives every button's icon the palette's button-text colour.
    void tintIcons();
};

}  // namespace tw::ui
