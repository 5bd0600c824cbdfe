#pragma once
// Places a window centred on the whole desktop (the area spanned by all screens) the first time
// it is shown, by its outer size; afterwards it stays wherever it is moved.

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

private:
    void centre();
    void placeAgainByFrame();

    QWidget* window_;
    bool placed_ = false;
    bool placedWithoutFrame_ = false;
    QPoint placedAt_;
};

} // namespace marbete
