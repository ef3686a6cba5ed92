/*
 * Keeps a requested outer size and place and turns them into client geometry for a window whose
 * frame may become known late. Requests set a pending flag and are applied at once with the
 * current frame margins. The window's events and a timer then lead to the same check, which
 * applies them again if the margins differ. When the timer runs out, the flag clears and the
 * window's own geometry is reported instead.
 */
#include "ui/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

namespace tw::ui {

namespace {

// How long, after it is first shown in its normal state, the window keeps re-applying the
// asked-for geometry when its frame changes (window managers add frames late).
constexpr int kSettleTickMs = 100;
// Fifteen ticks of 100 ms give about 1.5 seconds.
constexpr int kSettleTicks = 15;

}  // namespace

WindowPlacement::WindowPlacement(QWidget& window) : QObject(&window), window_(window) {
    wantedSize_ = window.size();
    settleTimer_.setInterval(kSettleTickMs);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        // Checked before the tick is counted, so a frame change found on the last tick is still
        // applied while the request is pending.
        settle();
        if (++settleTicks_ >= kSettleTicks) {
            settleTimer_.stop();
            pending_ = false;
        }
    });
    window.installEventFilter(this);
}

void WindowPlacement::setOuterSize(int width, int height) {
    wantedSize_ = QSize(width, height);
    pending_ = true;
    apply(frameMargins());
}

void WindowPlacement::moveTo(int left, int top) {
    wantedPos_ = QPoint(left, top);
    pending_ = true;
    apply(frameMargins());
}

WindowRect WindowPlacement::restoredRect() const {
    if (pending_) {
        const QPoint at = wantedPos_.value_or(window_.frameGeometry().topLeft());
        return {at.x(), at.y(), at.x() + wantedSize_.width(), at.y() + wantedSize_.height()};
    }
    const QRect normal = window_.normalGeometry();
    const QMargins m = normalFrame_;
    // QRect::right() is left + width - 1, so the exclusive edges are built from left and width.
    return {normal.left() - m.left(), normal.top() - m.top(),
            normal.left() + normal.width() + m.right(),
            normal.top() + normal.height() + m.bottom()};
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

void WindowPlacement::apply(const QMargins& frame) {
    // Recorded before the resize, whose events can re-enter settle(); that call then finds the
    // frame unchanged and does not apply again.
    applied_ = frame;
    // A wanted width of 800 with side margins of 8 gives a client width of 784. Only the size
    // needs this, as move() places the outer frame.
    const int width = std::max(0, wantedSize_.width() - frame.left() - frame.right());
    const int height = std::max(0, wantedSize_.height() - frame.top() - frame.bottom());
    window_.resize(width, height);
    if (wantedPos_) {
        window_.move(*wantedPos_);
    }
}

void WindowPlacement::settle() {
    if (!shownNormal()) {
        return;
    }
    const QMargins frame = frameMargins();
    // Stored even when nothing is pending, since restoredRect() adds these margins to the normal
    // geometry while the window is minimized or maximized.
    normalFrame_ = frame;
    if (!pending_) {
        return;
    }
    if (frame != applied_) {
        apply(frame);
    }
    if (!settleTimer_.isActive() && settleTicks_ == 0) {
        settleTimer_.start();
    }
}

}  // namespace tw::ui
