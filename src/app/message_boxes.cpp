#include "app/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace marbete {
namespace {

void showStopBox(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void QtMessageBoxes::showError(const QString& title, const QString& text) {
    // The box belongs to the application, not to the window that failed; once it is closed the
    // window that was active before gets the keyboard back.
    const QPointer<QWidget> active = QApplication::activeWindow();
    showStopBox(title, text);
    if (active && active->isVisible()) {
        active->activateWindow();
    }
}

void QtMessageBoxes::showFatal(const QString& title, const QString& text) {
    showStopBox(title, text);
}

} // namespace marbete
