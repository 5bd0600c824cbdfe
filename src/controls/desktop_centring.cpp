#include "controls/desktop_centring.h"

#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QTimerEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace marbete {

QPoint desktopCentredOffset(QSize desktop, QSize outer) {
    return {std::max(0, (desktop.width() - outer.width()) / 2),
            std::max(0, (desktop.height() - outer.height()) / 2)};
}

DesktopCentring::DesktopCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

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

// Where the X server has the window's client area now; Qt's own idea of it runs ahead of the
// server after a move and behind it after the window manager's placement.
std::optional<QPoint> serverClientPosition(const QWidget& window) {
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
std::optional<QMargins> announcedFrame(const QWidget& window) {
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

// How often the window is looked at after its first showing; how many looks in a row must find
// it centred before it is left alone; how many looks at most.
constexpr int kCheckMilliseconds = 20;
constexpr int kCentredChecksToSettle = 5;
constexpr int kMostChecks = 150;

} // namespace

bool DesktopCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    // A show that the program asked for, not the window system's restore after minimising.
    if (event->type() == QEvent::Show && !event->spontaneous() && !placed_) {
        placed_ = true;
        const auto margins = frame();
        centre(margins);
        // Without a window manager to wait for (or with one whose frame is already known
        // elsewhere than on X), the window stands where it was put.
        if (xConnection(*window_) != nullptr || !margins) {
            checks_ = 0;
            centredChecks_ = 0;
            watch_.start(kCheckMilliseconds, this);
        }
    }
    return false;
}

void DesktopCentring::timerEvent(QTimerEvent* event) {
    if (event->timerId() != watch_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    centredChecks_ = keepCentred() ? centredChecks_ + 1 : 0;
    // A window manager that draws no frame leaves the first centring as it is.
    if (centredChecks_ >= kCentredChecksToSettle || ++checks_ >= kMostChecks) {
        watch_.stop();
    }
}

// Puts the window back in the centre when its frame is known and it stands elsewhere; true when
// it stands centred.
bool DesktopCentring::keepCentred() {
    const auto margins = frame();
    if (!margins) {
        return false;
    }
    const QPoint target = centredTopLeft(window_->size().grownBy(*margins));
    const QPoint client = serverClientPosition(*window_).value_or(window_->geometry().topLeft());
    if (client == target + QPoint(margins->left(), margins->top())) {
        return true;
    }
    window_->move(target);
    return false;
}

std::optional<QMargins> DesktopCentring::frame() const {
    if (const auto announced = announcedFrame(*window_)) {
        return announced;
    }
    const QRect outer = window_->frameGeometry();
    const QRect inner = window_->geometry();
    if (outer.size() == inner.size()) {
        return std::nullopt;
    }
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QPoint DesktopCentring::centredTopLeft(QSize outer) const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return window_->frameGeometry().topLeft();
    }
    const QSize desktop = primary->virtualGeometry().size();
    return primary->geometry().topLeft() + desktopCentredOffset(desktop, outer);
}

// move() places the frame's corner, whatever Qt itself knows of the frame.
void DesktopCentring::centre(const std::optional<QMargins>& margins) {
    window_->move(centredTopLeft(margins ? window_->size().grownBy(*margins) : window_->size()));
}

} // namespace marbete
