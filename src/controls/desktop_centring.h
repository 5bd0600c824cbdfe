#pragma once
// Places a window centred on the whole desktop (the area spanned by all screens) the first time
// it is shown, by its outer size; afterwards it stays wherever it is moved.
//
// An X window manager frames a window only after it is mapped, and Qt learns the frame later
// still, or, when it asked before the window manager answered, not at all; as it maps the
// window, the window manager may also take the position asked for as the frame's or as the
// client area's. No single event is sure to come after all that. So on X, once shown, the window
// is looked at on a short timer, by the frame the window manager announces and the position the
// X server gives, and put back in the centre until it has stood there for a moment; then, and
// a few seconds after the showing in any case, it is left where it is. Nobody moves a window
// within a tenth of a second of its appearing.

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
    void centre(const std::optional<QMargins>& margins);
    // The window manager's frame around the window, once it is known.
    std::optional<QMargins> frame() const;
    bool keepCentred();

    QWidget* window_;
    bool placed_ = false;
    QBasicTimer watch_;
    int checks_ = 0;
    int centredChecks_ = 0;
};

} // namespace marbete
