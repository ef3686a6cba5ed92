#include "ui/toolbar.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QIcon>

#include <QToolButton>

#include "ui/command_handler.h"

namespace tw::ui {

namespace {

constexpr int kIconSize = 32;

// A tool button as wide as its caption or icon plus a small margin. Qt's own size adds two
// spaces' width to the caption, which with the large dialog font pushes the last buttons out
// of the 800-pixel window.
class CaptionButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override {
        const QSize natural = QToolButton::sizeHint();
        const int caption = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
        const int width = std::max(iconSize().width(), caption) + 14;
        return {std::min(natural.width(), width), natural.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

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
        auto* action = new QAction(resourceIcon(e.icon), QString::fromLatin1(e.caption), this);
        const int command = e.command;
        connect(action, &QAction::triggered, this, [fire, command] { fire(command); });
        auto* button = new CaptionButton(this);
        button->setDefaultAction(action);
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        addWidget(button);
        button->setObjectName(QString::fromLatin1(e.caption));
        button->setAccessibleName(QString::fromLatin1(e.caption));
        button->setFocusPolicy(Qt::NoFocus);
        // The buttons show no tooltips.
        button->installEventFilter(this);
    }
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}

}  // namespace tw::ui
