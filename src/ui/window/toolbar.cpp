#include "ui/window/toolbar.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QIcon>

#include <QToolButton>

#include "ui/commands/command_handler.h"
#include "ui/window/shortcuts.h"
#include "ui/window/tinted_icon.h"

namespace tw::ui {

namespace {

constexpr int kIconSize = 32;
// The action property naming its icon resource.
constexpr char kIconProperty[] = "tarnwickIcon";

// Gives a tool button the width of its caption or icon plus a small margin. Qt's own size adds
// two spaces' width to the caption, which with the large dialog font pushes the last buttons
// out of the 800-pixel window.
void fitToCaption(QToolButton& button) {
    const int natural = button.sizeHint().width();
    const int caption = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    button.setFixedWidth(std::min(natural, std::max(button.iconSize().width(), caption) + 14));
}

constexpr std::array<ToolbarEntry, 11> kEntries{{
    {"Exit", cmd::kExit, "xexit", 0},
    {"All", cmd::kAll, "xall", 0},
    {"Save", cmd::kSave, "xsave", 0},
    {"New", cmd::kNew, "xnew", 0},
    {"Delete", cmd::kDelete, "xdelete", 0},
    {nullptr, 0, nullptr, 49},
    {"Show All", cmd::kShowAll, "xall", 0},
    {nullptr, 0, nullptr, 9},
    {"Save All", cmd::kSaveAll, "xsaveall", 0},
    // "Up" shows the magnifier with the plus sign and "Down" the one with the minus sign.
    {"Up", cmd::kFindUp, "xdown", 0},
    {"Down", cmd::kFindDown, "xup", 0},
}};

}  // namespace

const std::array<ToolbarEntry, 11>& toolbarEntries() {
    return kEntries;
}

QIcon resourceIcon(const char* name) {
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

Toolbar::Toolbar(std::function<void(int)> fire, QWidget* parent) : QToolBar(parent) {
    setObjectName("toolbar");
    setAccessibleName(QString::fromLatin1(kToolbarName));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(kIconSize, kIconSize));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus);

    for (const ToolbarEntry& e : kEntries) {
        if (e.caption == nullptr) {
            auto* gap = new QWidget(this);
            gap->setObjectName("toolbarGap");
            gap->setFixedWidth(e.gapWidth);
            gap->setFocusPolicy(Qt::NoFocus);
            addWidget(gap);
            continue;
        }
        // A plain action, so that when the window is too narrow for it the toolbar's overflow
        // button offers it in its menu, with its caption and icon.
        auto* action = new QAction(QString::fromLatin1(e.caption), this);
        action->setProperty(kIconProperty, QByteArray(e.icon));
        const int command = e.command;
        connect(action, &QAction::triggered, this, [fire, command] { fire(command); });
        addAction(action);
        auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
        button->setObjectName(QString::fromLatin1(e.caption));
        button->setAccessibleName(QString::fromLatin1(e.caption));
        // The button's key, which assistive technology names as its key binding. The window's
        // shortcut filter takes the key first, so it runs the command once, as the table does.
        button->setShortcut(shortcutKey(command));
        button->setFocusPolicy(Qt::NoFocus);
        fitToCaption(*button);
        // The buttons show no tooltips.
        button->installEventFilter(this);
    }
    // The button that offers what does not fit (drawn as "»"), named for assistive technology.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QString::fromLatin1(kMoreButtonsName));
    }
    tintIcons();
}

void Toolbar::tintIcons() {
    const QColor color = palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    for (QAction* action : findChildren<QAction*>()) {
        const QByteArray icon = action->property(kIconProperty).toByteArray();
        if (!icon.isEmpty()) {
            action->setIcon(tintedIcon(icon.constData(), color, disabled));
        }
    }
}

void Toolbar::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        tintIcons();
    }
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}

// A button whose font or style has changed asks for a new layout: it is fitted to its caption
// again first.
bool Toolbar::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        for (QAction* action : actions()) {
            if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
                fitToCaption(*button);
            }
        }
    }
    return QToolBar::event(event);
}

}  // namespace tw::ui
