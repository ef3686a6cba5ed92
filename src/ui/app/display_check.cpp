#include "ui/app/display_check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include <QLibraryInfo>

#include <xcb/xcb.h>

namespace tw::ui {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether Qt has its Wayland platform (a separate package) among its plugins.
bool waylandPluginInstalled() {
    std::error_code ec;
    const std::filesystem::path platforms =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
        "platforms";
    for (const auto& entry : std::filesystem::directory_iterator(platforms, ec)) {
        if (entry.path().filename().string().starts_with("libqwayland")) {
            return true;
        }
    }
    return false;
}

// Whether a Wayland compositor's socket is there to connect to.
bool waylandSocketThere() {
    const std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        return false;
    }
    const std::filesystem::path socket =
        name.front() == '/' ? std::filesystem::path(name)
                            : std::filesystem::path(environment("XDG_RUNTIME_DIR")) / name;
    std::error_code ec;
    return std::filesystem::exists(socket, ec);
}

// The check's own connection, held open until the application has its own: an X server
// resets when its last client leaves and refuses connections while it does, so a program that
// is the server's only client (xinit, a bare Xvfb) could otherwise find the display gone.
xcb_connection_t* heldConnection = nullptr;

bool x11DisplayOpens() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    releaseDisplayCheck();
    heldConnection = connection;
    return true;
}

}  // namespace

void releaseDisplayCheck() {
    if (heldConnection != nullptr) {
        xcb_disconnect(heldConnection);
        heldConnection = nullptr;
    }
}

std::string displayProblem() {
    // The platforms Qt will try, in order: those named, else Wayland first in a Wayland
    // session, then X11.
    std::vector<std::string> platforms;
    const std::string chosen = environment("QT_QPA_PLATFORM");
    for (std::size_t at = 0; !chosen.empty() && at <= chosen.size();) {
        const std::size_t end = std::min(chosen.find(';', at), chosen.size());
        platforms.push_back(chosen.substr(at, end - at));
        at = end + 1;
    }
    if (platforms.empty()) {
        if (!environment("WAYLAND_DISPLAY").empty() ||
            environment("XDG_SESSION_TYPE") == "wayland") {
            platforms.emplace_back("wayland");
        }
        platforms.emplace_back("xcb");
    }
    bool waylandMissing = false;
    for (const std::string& platform : platforms) {
        if (platform.starts_with("xcb")) {
            if (!environment("DISPLAY").empty() && x11DisplayOpens()) {
                return {};
            }
        } else if (platform.starts_with("wayland")) {
            const bool installed = waylandPluginInstalled();
            if (installed && waylandSocketThere()) {
                return {};
            }
            waylandMissing = waylandMissing || !installed;
        } else {
            return {};  // offscreen, VNC...: Qt reports on those itself
        }
    }
    const std::string display = environment("DISPLAY");
    std::string problem =
        display.empty() ? "tarnwick: there is no display to show the window on (DISPLAY is not set)"
                        : "tarnwick: cannot open the display \"" + display + "\"";
    if (waylandMissing) {
        problem += "; for Wayland, install the package qt6-wayland";
    }
    return problem;
}

}  // namespace tw::ui
