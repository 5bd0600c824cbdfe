#include "label/hover_hint.h"

#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QToolTip>

namespace marbete {
namespace {

// The hint stands below the mouse pointer, clear of the pointer's own picture.
constexpr int kBelowPointer = 20;

} // namespace

HoverHint::HoverHint(QWidget* control, const QString& text)
    : QObject(control), control_(control), window_(text, nullptr, Qt::ToolTip) {
    window_.setTextFormat(Qt::PlainText);
    window_.setFont(QToolTip::font());
    window_.setPalette(QToolTip::palette());
    window_.setForegroundRole(QPalette::ToolTipText);
    window_.setBackgroundRole(QPalette::ToolTipBase);
    window_.setAutoFillBackground(true);
    window_.setFrameStyle(QFrame::Box | QFrame::Plain);
    window_.setMargin(2);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);

    rest_.setSingleShot(true);
    rest_.setInterval(kRestMs);
    display_.setSingleShot(true);
    display_.setInterval(kDisplayMs);
    connect(&rest_, &QTimer::timeout, this, &HoverHint::show);
    connect(&display_, &QTimer::timeout, this, &HoverHint::hide);
    control->installEventFilter(this);
}

bool HoverHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        rest_.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hide();
        break;
    case QEvent::ToolTip:
        return true; // no second, Qt-made tip
    default:
        break;
    }
    return false;
}

void HoverHint::show() {
    window_.adjustSize();
    QPoint at = QCursor::pos() + QPoint(0, kBelowPointer);
    if (const QScreen* screen = control_->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(
            std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - window_.width())));
        at.setY(
            std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window_.height())));
    }
    window_.move(at);
    window_.show();
    display_.start();
}

void HoverHint::hide() {
    rest_.stop();
    display_.stop();
    window_.hide();
}

} // namespace marbete
