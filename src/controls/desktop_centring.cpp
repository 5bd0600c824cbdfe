#include "controls/desktop_centring.h"

#include "controls/window_system_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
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
        if (windowSystemPlacesLate(*window_) || !margins) {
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
    const QPoint client = windowSystemClientPosition(*window_).value_or(window_->geometry().topLeft());
    if (client == target + QPoint(margins->left(), margins->top())) {
        return true;
    }
    window_->move(target);
    return false;
}

std::optional<QMargins> DesktopCentring::frame() const {
    if (const auto announced = windowSystemFrame(*window_)) {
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
