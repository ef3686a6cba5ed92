#pragma once
// The main window's outer geometry (frame included) as the settings read and write it.
//
// A window's frame is known only once it is shown. The outer size and place asked for before
// that are therefore kept and applied again as soon as the frame is known; until the window has
// settled in its normal state, its restored rectangle is the one asked for. So the values read
// from the settings are written back unchanged, however often the program starts and ends. A
// move or resize that the placement did not ask for (the user's) ends the settling at once: from
// then on the window's own geometry is the one saved, and nothing re-applies the old one.
//
// Two stored values are not applied as they are, so that a bad settings file cannot hide the
// window for good: an outer size below kMinOuterWidth x kMinOuterHeight (0, negative, or a value
// that did not read as a number) is raised to that minimum, and a place that leaves the window
// wholly off every screen centres it on the primary screen's available area instead. Larger
// sizes and places at least partly on a screen are kept exactly, as long as the window fits:
// a size larger than the available area of its screen (another monitor, a larger scale) is
// cut to that area, and the window is then moved as far as needed to lie wholly inside it, so
// that the title bar and the status line are on screen. The same minimum outer size is the
// window's own minimum, so every size the user can give the window comes back exactly.

#include <chrono>
#include <optional>

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include "settings/settings.h"

class QWidget;

namespace tw::ui {

// The smallest outer size of the window, and of a stored size: the search box, a part of the
// contact list and of the editor and the toolbar (the rest of it in its overflow menu) still
// show, and the frame can be grabbed to resize it.
inline constexpr int kMinOuterWidth = 480;
inline constexpr int kMinOuterHeight = 400;

class WindowPlacement final : public QObject, public SettingsWindowPort {
public:
    // `settleTime`: how long after the window is first shown in its normal state a late frame
    // from the window system still makes it re-apply the asked-for geometry.
    explicit WindowPlacement(
        QWidget& window, std::chrono::milliseconds settleTime = std::chrono::milliseconds(1500));

    // Places the window, made with the client size `client`, with its outer rectangle centred
    // on the primary screen's available area (a coordinate 0 where it does not fit). The place
    // follows the frame: once the window system has added it, the outer rectangle of that
    // client size and frame is centred. A stored place (moveTo) ends this.
    void centreOnWorkArea(QSize client);

    // Asks the window system for the frame before the window is first shown; when it tells,
    // the window gets its outer geometry with that frame at once and appears in place, instead
    // of being placed again once it is on the screen.
    void applyFrameBeforeShow();

    // SettingsWindowPort
    void setOuterSize(int width, int height) override;
    void moveTo(int left, int top) override;
    WindowRect restoredRect() const override;
    bool isMinimized() const override;
    bool isMaximized() const override;

    // True once the window has been shown in its normal state with its frame applied.
    bool settled() const { return !pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frameMargins() const;
    // Makes kMinOuterWidth x kMinOuterHeight, frame `frame` included, the window's minimum size.
    void keepMinimum(const QMargins& frame);
    bool shownNormal() const;
    // Centres the asked-for outer rectangle on the primary screen's available area when it
    // meets no screen's available area at all.
    void keepOnScreen();
    // The available area of the screen the asked-for rectangle lies most on (the primary
    // screen's when it lies on none); empty without screens.
    QRect targetArea() const;
    // Cuts the asked-for size to the target area and, once cut, moves it inside that area.
    void fitToScreen();
    // Gives the window the asked-for outer size and place with the frame margins `frame`.
    void apply(const QMargins& frame);
    // Re-applies the asked-for geometry when the frame has changed since it was last applied,
    // and ends the settling when someone else has moved or resized the window.
    void settle();
    // True when the window's outer geometry is no longer the asked-for one.
    bool changedByOthers() const;
    // Takes the window's own geometry as its restored rectangle from now on.
    void finishSettling();
    // Grows a shown normal window that was made smaller than its minimum size back to it (a
    // window system without a window manager lets any size through).
    void keepLeastSize();

    // The centred place of a window made with client size `client` and frame `frame`.
    static QPoint centredPlace(QSize client, const QMargins& frame);

    QWidget& window_;
    QSize wantedSize_;
    std::optional<QPoint> wantedPos_;
    bool cutToScreen_ = false;
    // The client size the window was made with, while its place is the centred one.
    std::optional<QSize> centredClient_;
    // The frame the window system told before the window was first shown, if it did.
    std::optional<QMargins> frameBeforeShow_;
    QMargins applied_;
    QMargins normalFrame_;
    bool pending_ = false;
    bool applying_ = false;
    QTimer settleTimer_;
    int settleTicks_ = 0;
    int settleTickLimit_;
    // The too small size last grown from; the same size again means the window system insists.
    std::optional<QSize> refusedLeast_;
};

}  // namespace tw::ui
