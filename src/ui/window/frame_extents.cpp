#include "ui/window/frame_extents.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace tw::ui {

namespace {

// How long the window manager has to answer; one answers within a few milliseconds.
constexpr std::chrono::milliseconds kAnswerTime(500);
constexpr std::chrono::milliseconds kPollInterval(2);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window property of type `type` (at most `count` of them).
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                               xcb_atom_t type, uint32_t count) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, count), nullptr),
        &std::free);
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    return {values, values + n};
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom) once the window manager has set
// them.
std::optional<QMargins> frameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
    const std::vector<uint32_t> v = property(c, window, extents, XCB_ATOM_CARDINAL, 4);
    if (v.size() != 4) {
        return std::nullopt;
    }
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
}

}  // namespace

std::optional<QMargins> frameBeforeShow(QWidget& window) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return std::nullopt;
    }
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screen.rem == 0) {
        return std::nullopt;
    }
    const xcb_window_t root = screen.data->root;

    // Only a window manager that lists the request answers it; without one the window is left
    // as it is (its native window not made yet).
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported =
        property(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        std::find(supported.begin(), supported.end(), request) == supported.end()) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (std::optional<QMargins> known = frameExtents(c, id, extents)) {
        return known;
    }

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The answer is the property set on the window; Qt's own event reader takes the events.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<QMargins> frame = frameExtents(c, id, extents)) {
            return frame;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return std::nullopt;
}

}  // namespace tw::ui
