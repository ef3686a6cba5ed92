#include "ui/window/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>

#include "ui/window/frame_extents.h"

namespace tw::ui {

namespace {

// The settling looks at the frame again every tick (window managers add frames late).
constexpr int kSettleTickMs = 100;

// One coordinate of a window centred in the span [low, low + length): 0 when it does not fit.
int centred(int low, int length, int outer) {
    const int sum = low + low + length;
    return sum < outer ? 0 : (sum - outer) / 2;
}

}  // namespace

WindowPlacement::WindowPlacement(QWidget& window, std::chrono::milliseconds settleTime)
    : QObject(&window),
      window_(window),
      settleTickLimit_(std::max(1, static_cast<int>(settleTime.count() / kSettleTickMs))) {
    wantedSize_ = window.size();
    keepMinimum(frameMargins());
    settleTimer_.setInterval(kSettleTickMs);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        settle();
        if (++settleTicks_ >= settleTickLimit_) {
            finishSettling();
        }
    });
    window.installEventFilter(this);
}

void WindowPlacement::centreOnWorkArea(QSize client) {
    centredClient_ = client;
    wantedPos_ = centredPlace(client, frameMargins());
    apply(frameMargins());
}

QPoint WindowPlacement::centredPlace(QSize client, const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {0, 0};
    }
    const QRect work = screen->availableGeometry();
    const QSize outer = client.grownBy(frame);
    return {centred(work.x(), work.width(), outer.width()),
            centred(work.y(), work.height(), outer.height())};
}

void WindowPlacement::applyFrameBeforeShow() {
    if (window_.isVisible()) {
        return;
    }
    frameBeforeShow_ = frameBeforeShow(window_);
    if (frameBeforeShow_) {
        apply(*frameBeforeShow_);
    }
}

void WindowPlacement::setOuterSize(int width, int height) {
    wantedSize_ = QSize(std::max(width, kMinOuterWidth), std::max(height, kMinOuterHeight));
    pending_ = true;
    keepOnScreen();
    fitToScreen();
    apply(frameMargins());
}

void WindowPlacement::moveTo(int left, int top) {
    centredClient_.reset();
    wantedPos_ = QPoint(left, top);
    pending_ = true;
    keepOnScreen();
    fitToScreen();
    apply(frameMargins());
}

QRect WindowPlacement::targetArea() const {
    const QRect outer(wantedPos_.value_or(window_.frameGeometry().topLeft()), wantedSize_);
    QRect best;
    qint64 bestOverlap = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect overlap = s->availableGeometry().intersected(outer);
        const qint64 area = qint64{overlap.width()} * overlap.height();
        if (area > bestOverlap) {
            bestOverlap = area;
            best = s->availableGeometry();
        }
    }
    if (best.isEmpty()) {
        if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            best = primary->availableGeometry();
        }
    }
    return best;
}

void WindowPlacement::fitToScreen() {
    const QRect area = targetArea();
    if (area.isEmpty()) {
        return;
    }
    const QSize fitted = wantedSize_.boundedTo(area.size());
    cutToScreen_ = cutToScreen_ || fitted != wantedSize_;
    wantedSize_ = fitted;
    if (!cutToScreen_) {
        return;
    }
    const QPoint at = wantedPos_.value_or(window_.frameGeometry().topLeft());
    wantedPos_ =
        QPoint(std::clamp(at.x(), area.left(), area.left() + area.width() - fitted.width()),
               std::clamp(at.y(), area.top(), area.top() + area.height() - fitted.height()));
}

void WindowPlacement::keepOnScreen() {
    const QRect outer(wantedPos_.value_or(window_.frameGeometry().topLeft()), wantedSize_);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool seen = std::any_of(screens.begin(), screens.end(), [&outer](const QScreen* s) {
        return s->availableGeometry().intersects(outer);
    });
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (seen || primary == nullptr) {
        return;
    }
    // A window larger than the area keeps its top-left corner (and title bar) on the screen.
    const QRect area = primary->availableGeometry();
    wantedPos_ = QPoint(std::max(area.left(), area.left() + (area.width() - outer.width()) / 2),
                        std::max(area.top(), area.top() + (area.height() - outer.height()) / 2));
}

WindowRect WindowPlacement::restoredRect() const {
    if (pending_) {
        const QPoint at = wantedPos_.value_or(window_.frameGeometry().topLeft());
        return {at.x(), at.y(), at.x() + wantedSize_.width(), at.y() + wantedSize_.height()};
    }
    const QRect normal = window_.normalGeometry();
    const QMargins m = normalFrame_;
    // Never below the least size, which the next start would raise it to: what is saved is
    // what the next start shows, also after a window system that shrank the window further.
    const int left = normal.left() - m.left();
    const int top = normal.top() - m.top();
    const int width = std::max(normal.width() + m.left() + m.right(), kMinOuterWidth);
    const int height = std::max(normal.height() + m.top() + m.bottom(), kMinOuterHeight);
    return {left, top, left + width, top + height};
}

void WindowPlacement::keepLeastSize() {
    if (!window_.isVisible() || window_.isMinimized() || window_.isMaximized() ||
        window_.isFullScreen()) {
        return;
    }
    const QSize now = window_.size();
    const QSize least = window_.minimumSize();
    if (now.width() >= least.width() && now.height() >= least.height()) {
        refusedLeast_.reset();
        return;
    }
    // A window manager that insists on the smaller size (one that tiles) keeps it: the window
    // asks once for each size it is given, and does not fight it.
    if (refusedLeast_ == now) {
        return;
    }
    refusedLeast_ = now;
    QTimer::singleShot(0, &window_, [this, least] {
        const QSize current = window_.size();
        if (current.width() < least.width() || current.height() < least.height()) {
            window_.resize(current.expandedTo(least));
        }
    });
}

bool WindowPlacement::isMinimized() const {
    return window_.isMinimized();
}

// A minimized window is not also reported maximized, whatever state it will return to.
bool WindowPlacement::isMaximized() const {
    return window_.isMaximized() && !window_.isMinimized();
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                settle();
                // No window manager (or one that ignores size hints) enforces the least size:
                // the window keeps itself at it.
                keepLeastSize();
                break;
            case QEvent::WindowStateChange:
                settle();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QMargins WindowPlacement::frameMargins() const {
    const QRect outer = window_.frameGeometry();
    const QRect inner = window_.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool WindowPlacement::shownNormal() const {
    return window_.isVisible() &&
           (window_.windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

void WindowPlacement::keepMinimum(const QMargins& frame) {
    window_.setMinimumSize(std::max(0, kMinOuterWidth - frame.left() - frame.right()),
                           std::max(0, kMinOuterHeight - frame.top() - frame.bottom()));
}

void WindowPlacement::apply(const QMargins& frame) {
    const QScopedValueRollback<bool> applying(applying_, true);
    applied_ = frame;
    keepMinimum(frame);
    // A window cut to fit the screen keeps the place found for it inside the screen.
    if (centredClient_ && !cutToScreen_) {
        wantedPos_ = centredPlace(*centredClient_, frame);
    }
    const QSize client(std::max(0, wantedSize_.width() - frame.left() - frame.right()),
                       std::max(0, wantedSize_.height() - frame.top() - frame.bottom()));
    if (window_.isVisible() || window_.testAttribute(Qt::WA_WState_Created)) {
        // One request for place and size, so the window system reports no half-done state
        // (new size at the old place) that would look like the user's own change. A native
        // window that exists is placed by its client area, also before it is shown.
        const QPoint outer = wantedPos_.value_or(window_.frameGeometry().topLeft());
        window_.setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), client));
        return;
    }
    // Before the window is shown its frame is not known: the place is given for the frame.
    window_.resize(client);
    if (wantedPos_) {
        window_.move(*wantedPos_);
    }
}

bool WindowPlacement::changedByOthers() const {
    const QRect outer = window_.frameGeometry();
    return outer.size() != wantedSize_ || (wantedPos_ && outer.topLeft() != *wantedPos_);
}

void WindowPlacement::finishSettling() {
    settleTimer_.stop();
    pending_ = false;
}

void WindowPlacement::settle() {
    if (applying_ || !shownNormal()) {
        return;
    }
    const QMargins frame = frameMargins();
    if (frame.isNull() && frameBeforeShow_ && !frameBeforeShow_->isNull()) {
        return;  // shown, but its frame not yet known again: the one told before still holds
    }
    if (frame != normalFrame_) {
        keepMinimum(frame);
    }
    normalFrame_ = frame;
    if (!pending_) {
        return;
    }
    if (frame != applied_) {
        // The window system has added or changed the frame: the asked-for outer geometry
        // needs another client size.
        apply(frame);
    } else if (changedByOthers()) {
        // The same frame but another geometry: the user (or the window system) has moved or
        // resized the window, and that is the geometry to keep and to save.
        finishSettling();
        return;
    }
    if (!settleTimer_.isActive() && settleTicks_ == 0) {
        settleTimer_.start();
    }
}

}  // namespace tw::ui
