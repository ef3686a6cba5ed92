#pragma once
// The frame that the window manager will draw around a top-level window, asked for before the
// window is first shown. Qt itself learns the frame only once the window is on the screen, so a
// window placed by its outer rectangle would first appear at the wrong place and then move.

#include <optional>

#include <QMargins>

class QWidget;

namespace tw::ui {

// The frame margins of `window`, which must not be shown yet, from an X11 window manager that
// answers _NET_REQUEST_FRAME_EXTENTS; nothing on other platforms, without such a window manager
// or when it does not answer in time. Creates the window's native window when it asks.
std::optional<QMargins> frameBeforeShow(QWidget& window);

}  // namespace tw::ui
