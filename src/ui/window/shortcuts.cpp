#include "ui/window/shortcuts.h"

#include <initializer_list>
#include <span>
#include <utility>

#include <QKeyEvent>
#include <QWidget>

#include "ui/commands/command_handler.h"

namespace tw::ui {

namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// The modifiers that must match exactly; the keypad flag only says where the key lies.
constexpr Qt::KeyboardModifiers kCompared =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

constexpr std::array<Shortcut, 11> kTable{{
    {Qt::Key_Delete, kCtrl, cmd::kDelete},
    {Qt::Key_D, kCtrl, cmd::kInsertDate},
    {Qt::Key_E, kCtrl, cmd::kShowAll},
    {Qt::Key_F, kCtrl, cmd::kFindDown},
    {Qt::Key_I, kCtrl, cmd::kInsertDelimiter},
    {Qt::Key_R, kCtrl, cmd::kFocusEditor},
    {Qt::Key_M, kCtrl, cmd::kMute},
    {Qt::Key_N, kCtrl, cmd::kFindNext},
    {Qt::Key_S, kCtrl, cmd::kSave},
    {Qt::Key_F, kCtrlShift, cmd::kFindUp},
    {Qt::Key_S, kCtrlShift, cmd::kSaveAll},
}};

constexpr std::array<Shortcut, 3> kAdded{{
    {Qt::Key_N, kCtrlShift, cmd::kNew},
    {Qt::Key_A, kCtrlShift, cmd::kAll},
    {Qt::Key_Q, kCtrl, cmd::kExit},
}};

// The first shortcut that `matches`, in kTable and then in kAdded.
template <class Matches>
const Shortcut* firstShortcut(const Matches& matches) {
    for (const std::span<const Shortcut> table :
         {std::span<const Shortcut>(kTable), std::span<const Shortcut>(kAdded)}) {
        for (const Shortcut& s : table) {
            if (matches(s)) {
                return &s;
            }
        }
    }
    return nullptr;
}

}  // namespace

const std::array<Shortcut, 11>& shortcutTable() {
    return kTable;
}

const std::array<Shortcut, 3>& addedShortcuts() {
    return kAdded;
}

std::optional<int> shortcutCommand(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & kCompared;
    const Shortcut* s =
        firstShortcut([&](const Shortcut& e) { return e.key == key && e.modifiers == held; });
    return s ? std::optional<int>(s->command) : std::nullopt;
}

QKeySequence shortcutKey(int command) {
    const Shortcut* s =
        firstShortcut([command](const Shortcut& e) { return e.command == command; });
    return s ? QKeySequence(s->modifiers | s->key) : QKeySequence();
}

ShortcutFilter::ShortcutFilter(const QWidget& window, std::function<void(int)> fire,
                               std::function<bool()> suspended,
                               std::function<void()> whileSuspended, QObject* parent)
    : QObject(parent),
      window_(window),
      fire_(std::move(fire)),
      suspended_(std::move(suspended)),
      whileSuspended_(std::move(whileSuspended)) {}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) {
        return false;
    }
    const bool suspended = suspended_ && suspended_();
    if (suspended && !whileSuspended_) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<int> command = shortcutCommand(key->key(), key->modifiers());
    if (!command) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so no QShortcut takes it; the key press then arrives here.
        event->accept();
        return true;
    }
    if (suspended) {
        whileSuspended_();
    } else {
        fire_(*command);
    }
    return true;
}

}  // namespace tw::ui
