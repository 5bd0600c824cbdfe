#include "controls/desktop_centring.h"

#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace marbete {

QPoint desktopCentredOffset(QSize desktop, QSize outer) {
    return {std::max(0, (desktop.width() - outer.width()) / 2),
            std::max(0, (desktop.height() - outer.height()) / 2)};
}

DesktopCentring::DesktopCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

bool DesktopCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    // A show that the program asked for, not the window system's restore after minimising.
    if (event->type() == QEvent::Show && !event->spontaneous() && !placed_) {
        centre();
        placed_ = true;
        placedWithoutFrame_ = window_->frameGeometry().size() == window_->size();
    }
    // An X window manager adds its frame only after the window is mapped, so the first placement
    // may have used the inner size; the frame is known by the time the window is first painted
    // or activated.
    if (placedWithoutFrame_ &&
        (event->type() == QEvent::Paint || event->type() == QEvent::WindowActivate)) {
        placeAgainByFrame();
    }
    return false;
}

// A window still standing where it was put is placed again by its outer size; one that was
// moved meanwhile stays.
void DesktopCentring::placeAgainByFrame() {
    const QRect frame = window_->frameGeometry();
    if (frame.size() == window_->size()) {
        return;
    }
    placedWithoutFrame_ = false;
    if (frame.topLeft() == placedAt_ || window_->geometry().topLeft() == placedAt_) {
        centre();
    }
}

void DesktopCentring::centre() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    const QSize desktop = primary->virtualGeometry().size();
    placedAt_ = primary->geometry().topLeft() +
                desktopCentredOffset(desktop, window_->frameGeometry().size());
    window_->move(placedAt_);
}

} // namespace marbete
