/*
 * Gives a one-line message when the xcb platform would find no X server for the window, and an
 * empty string when this check has nothing to report.
 */
#include "ui/display_check.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace tw::ui {

std::string displayProblem() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform != nullptr ? platform : "";
    if (!chosen.empty() && !chosen.starts_with("xcb")) {
        return {};  // offscreen, Wayland, VNC...: Qt reports on those itself
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (chosen.empty() && wayland != nullptr && *wayland != '\0') {
        return {};
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "tarnwick: there is no display to show the window on (DISPLAY is not set)";
    }
    // xcb_connect returns a connection object even when it fails, so failure is read from that
    // object, which has to be disconnected in both cases.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return std::string("tarnwick: cannot open the display \"") + display + "\"";
    }
    return {};
}

}  // namespace tw::ui
