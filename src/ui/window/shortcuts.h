#pragma once
// The main window's eleven keyboard shortcuts, seen before any widget of the window gets the key.

#include <array>
#include <functional>
#include <optional>

#include <QKeySequence>
#include <QObject>
#include <Qt>

class QWidget;

namespace tw::ui {

struct Shortcut {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;  // exactly these must be held
    int command;
};

// The shortcuts in table order: Ctrl+Delete, Ctrl+D, Ctrl+E, Ctrl+F, Ctrl+I, Ctrl+R, Ctrl+M,
// Ctrl+N, Ctrl+S, Ctrl+Shift+F, Ctrl+Shift+S.
const std::array<Shortcut, 11>& shortcutTable();

// Keys for the toolbar commands the table leaves without one, after the desktop's conventions:
// Ctrl+Shift+N for New (Ctrl+N is Find Next), Ctrl+Shift+A for All (Ctrl+A selects all text),
// Ctrl+Q for Exit. None is taken by an input method or a window manager.
const std::array<Shortcut, 3>& addedShortcuts();

// The command of a key with these modifiers held (keypad state ignored), if it is a shortcut.
std::optional<int> shortcutCommand(int key, Qt::KeyboardModifiers modifiers);

// The key that runs `command` (the table's first, then an added one), empty when none does.
QKeySequence shortcutKey(int command);

// An application-wide event filter that turns the shortcuts pressed in `window` into commands;
// the widget with the focus never sees those keys. While `suspended` says so no command fires:
// given `whileSuspended`, a shortcut calls it instead and is still kept from the widget;
// without it the key reaches the widget as any other key.
class ShortcutFilter final : public QObject {
public:
    ShortcutFilter(const QWidget& window, std::function<void(int)> fire,
                   std::function<bool()> suspended, std::function<void()> whileSuspended = {},
                   QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget& window_;
    std::function<void(int)> fire_;
    std::function<bool()> suspended_;
    std::function<void()> whileSuspended_;
};

}  // namespace tw::ui
