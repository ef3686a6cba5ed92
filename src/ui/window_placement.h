#pragma once
// The main window's outer geometry (frame included) as the settings read and write it.
//
// A window's frame is known only once it is shown. The outer size and place asked for before
// that are therefore kept and applied again as soon as the frame is known; until the window has
// settled in its normal state, its restored rectangle is the one asked for. So the values read
// from the settings are written back unchanged, however often the program starts and ends.

#include <optional>

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include "settings/settings.h"

class QWidget;

namespace tw::ui {

class WindowPlacement final : public QObject, public SettingsWindowPort {
public:
    explicit WindowPlacement(QWidget& window);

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
    bool shownNormal() const;
    // Gives the window the asked-for outer size and place with the frame margins `frame`.
    void apply(const QMargins& frame);
    // Re-applies the asked-for geometry when the frame has changed since it was last applied.
    void settle();

    QWidget& window_;
    QSize wantedSize_;
    std::optional<QPoint> wantedPos_;
    QMargins applied_;
    QMargins normalFrame_;
    bool pending_ = false;
    QTimer settleTimer_;
    int settleTicks_ = 0;
};

}  // namespace tw::ui
