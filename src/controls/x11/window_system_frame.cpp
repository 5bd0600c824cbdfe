#include "controls/window_system_frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace marbete {
namespace {

// The connection to the X server when the program runs on X (not on the offscreen platform,
// which may offer the interface without a server).
xcb_connection_t* xConnection(const QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        window.windowHandle() == nullptr) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

bool windowSystemPlacesLate(const QWidget& window) {
    return xConnection(window) != nullptr;
}

// Where the X server has the window's client area now; Qt's own idea of it runs ahead of the
// server after a move and behind it after the window manager's placement.
std::optional<QPoint> windowSystemClientPosition(const QWidget& window) {
    xcb_connection_t* connection = xConnection(window);
    if (connection == nullptr) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (geometry == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (at == nullptr) {
        return std::nullopt;
    }
    const QPoint position(at->dst_x, at->dst_y);
    std::free(at);
    return position;
}

// The frame the X window manager drew around `window`, as it announces it (_NET_FRAME_EXTENTS).
// Qt reads the same property but may have read it before the window manager set it and then
// keep margins of nothing for the rest of the run, so the program asks the X server itself.
std::optional<QMargins> windowSystemFrame(const QWidget& window) {
    xcb_connection_t* connection = xConnection(window);
    if (connection == nullptr) {
        return std::nullopt;
    }
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (atom == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t extents = atom->atom;
    std::free(atom);
    if (extents == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), extents,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<QMargins> frame;
    if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        frame = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                         static_cast<int>(v[3]));
    }
    std::free(reply);
    return frame;
}

} // namespace marbete
