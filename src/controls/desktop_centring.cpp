#include "controls/desktop_centring.h"

#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <QWidget>

namespace marbete {

QPoint desktopCentredOffset(QSize desktop, QSize outer) {
    return {std::max(0, (desktop.width() - outer.width()) / 2),
            std::max(0, (desktop.height() - outer.height()) / 2)};
}

DesktopCentring::DesktopCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

namespace {

// How often, and for how long, the frame is looked for after the first show.
constexpr int kFrameCheckMilliseconds = 20;
constexpr int kFrameChecks = 150;

} // namespace

bool DesktopCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    // A show that the program asked for, not the window system's restore after minimising.
    if (event->type() == QEvent::Show && !event->spontaneous() && !placed_) {
        placed_ = true;
        centre();
        waitingForFrame_ = !frameKnown();
        if (waitingForFrame_) {
            frameChecks_ = 0;
            frameWatch_.start(kFrameCheckMilliseconds, this);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        centreOnceFramed();
        break;
    default:
        break;
    }
    return false;
}

void DesktopCentring::timerEvent(QTimerEvent* event) {
    if (event->timerId() != frameWatch_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    centreOnceFramed();
    // A window manager that draws no frame leaves the first centring as it is.
    if (waitingForFrame_ && ++frameChecks_ >= kFrameChecks) {
        waitingForFrame_ = false;
        frameWatch_.stop();
    }
}

bool DesktopCentring::frameKnown() const {
    return window_->frameGeometry().size() != window_->size();
}

void DesktopCentring::centreOnceFramed() {
    if (!waitingForFrame_ || !frameKnown()) {
        return;
    }
    waitingForFrame_ = false;
    frameWatch_.stop();
    centre();
}

void DesktopCentring::centre() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    const QSize desktop = primary->virtualGeometry().size();
    window_->move(primary->geometry().topLeft() +
                  desktopCentredOffset(desktop, window_->frameGeometry().size()));
}

} // namespace marbete
