#include "controls/button.h"

#include "controls/failure_report.h"

#include <QKeyEvent>
#include <QShortcutEvent>

namespace marbete {

Button::Button(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { runHandler(onClick); });
}

void Button::performClick() {
    if (onClick) {
        onClick();
    }
}

bool Button::event(QEvent* event) {
    // Qt animates a mnemonic click and runs it 100 ms later; the command runs at once instead.
    if (event->type() == QEvent::Shortcut) {
        if (!static_cast<QShortcutEvent*>(event)->isAmbiguous() && isEnabled()) {
            click();
        }
        return true;
    }
    return QPushButton::event(event);
}

void Button::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier ||
                       event->modifiers() == Qt::ShiftModifier;
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        click();
        return;
    }
    const QChar letter = accessLetter();
    if (!letter.isNull() && plain && !event->text().isEmpty() &&
        event->text().at(0).toUpper() == letter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QChar Button::accessLetter() const {
    const QString caption = text();
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&') {
                return caption[i + 1].toUpper();
            }
            ++i;
        }
    }
    return {};
}

} // namespace marbete
