#pragma once
// Places a window centred on the whole desktop (the area spanned by all screens) the first time
// it is shown, by its outer size; afterwards it stays wherever it is moved.
//
// An X window manager frames a window only after it is mapped, and Qt learns the frame later
// still: the first centring, made before the map, can only use the inner size, and no single
// event (paint, activation, move) is sure to come after the frame is known. So once shown, the
// window is watched, on its events and on a short timer, until its frame is known, and is then
// centred again by its outer size, once. Until it has a frame nobody can have moved it.

#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

namespace marbete {

// Where a window of `outer` size stands centred on a desktop of `desktop` size, never above or
// left of the desktop's corner.
QPoint desktopCentredOffset(QSize desktop, QSize outer);

class DesktopCentring : public QObject {
public:
    // Watches `window`'s events; owned by it.
    explicit DesktopCentring(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void centre();
    bool frameKnown() const;
    void centreOnceFramed();

    QWidget* window_;
    bool placed_ = false;
    bool waitingForFrame_ = false;
    QBasicTimer frameWatch_;
    int frameChecks_ = 0;
};

} // namespace marbete
