#pragma once
// Places a window centred on the whole desktop (the area spanned by all screens) the first time
// it is shown, by its outer size; afterwards it stays wherever it is moved.
//
// An X window manager frames a window only after it is mapped, and Qt learns the frame later
// still: the first centring, made before the map, can only use the inner size (or none, when the
// native window is not made yet), and no single event (paint, activation, move) is sure to come
// after the frame is known; the window manager may also place the window once more as it frames
// it. So for a short while after the first showing, the window is watched, on its events and on
// a timer, and put back in the centre by its outer size whenever its frame is known and it
// stands elsewhere. It is left alone once it has stood framed and centred for a moment, and in
// any case a few seconds after the showing, so that the operator moves it freely from then on.

#include <QBasicTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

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
    QPoint centredTopLeft(QSize outer) const;
    void centre();
    // The window manager's frame around the window, once it is known.
    std::optional<QMargins> frame() const;
    // Puts the window back in the centre if its known frame stands elsewhere; true when it was
    // already there.
    bool keepCentred();
    void stopWatching();

    QWidget* window_;
    bool placed_ = false;
    bool watching_ = false;
    QBasicTimer watch_;
    int checks_ = 0;
    int centredChecks_ = 0;
};

} // namespace marbete
