#pragma once
// Types any text into a widget, one key event per character. QTest::keyClicks handles only
// ASCII, while operators type accented letters and paste anything.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace marbete::testing {

inline void typeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace marbete::testing
