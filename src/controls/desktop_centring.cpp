#include "controls/desktop_centring.h"

#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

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

// The frame the X window manager drew around `window`, as it announces it (_NET_FRAME_EXTENTS).
// Qt reads the same property but may have read it before the window manager set it and then
// keep margins of nothing for the rest of the run, so the program asks the X server itself.
std::optional<QMargins> announcedFrame(const QWidget& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window.windowHandle() == nullptr) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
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

// How often the window is looked at after its first showing; how many looks in a row find it
// framed and centred before it is left alone; how many looks at most.
constexpr int kCheckMilliseconds = 20;
constexpr int kCentredChecksToSettle = 15;
constexpr int kMostChecks = 150;

} // namespace

bool DesktopCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    // A show that the program asked for, not the window system's restore after minimising.
    if (event->type() == QEvent::Show && !event->spontaneous() && !placed_) {
        placed_ = true;
        centre();
        watching_ = true;
        checks_ = 0;
        centredChecks_ = 0;
        watch_.start(kCheckMilliseconds, this);
        return false;
    }
    if (!watching_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        keepCentred();
        break;
    default:
        break;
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
        stopWatching();
    }
}

void DesktopCentring::stopWatching() {
    watching_ = false;
    watch_.stop();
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

bool DesktopCentring::keepCentred() {
    const auto margins = frame();
    if (!margins) {
        return false;
    }
    const QPoint target = centredTopLeft(window_->size().grownBy(*margins));
    const QPoint client = target + QPoint(margins->left(), margins->top());
    if (window_->geometry().topLeft() == client) {
        return true;
    }
    // move() places the frame's corner, whatever Qt knows of the frame.
    window_->move(target);
    return false;
}

QPoint DesktopCentring::centredTopLeft(QSize outer) const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return window_->frameGeometry().topLeft();
    }
    const QSize desktop = primary->virtualGeometry().size();
    return primary->geometry().topLeft() + desktopCentredOffset(desktop, outer);
}

void DesktopCentring::centre() {
    window_->move(centredTopLeft(window_->frameGeometry().size()));
}

} // namespace marbete
