#include "controls/button.h"

#include "controls/failure_report.h"

#include <QKeyEvent>
#include <QShortcutEvent>

namespace marbete {
namespace {

// The letter a key event gives, in capitals, whatever its modifiers: the key when it is one of
// A to Z (Alt may leave the event without text), else the text's first character.
QChar typedLetter(const QKeyEvent& event) {
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        return QChar(event.key());
    }
    return event.text().isEmpty() ? QChar() : event.text().at(0).toUpper();
}

} // namespace

bool clickAccessKeyOwner(QWidget* window, const QKeyEvent& event, bool letterAlone) {
    if (window == nullptr || event.isAutoRepeat()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool withAlt = modifiers == Qt::AltModifier;
    if (!withAlt && !(letterAlone && modifiers == Qt::NoModifier)) {
        return false;
    }
    const QChar letter = typedLetter(event);
    if (letter.isNull() || !letter.isLetterOrNumber()) {
        return false;
    }
    for (Button* button : window->findChildren<Button*>()) {
        if (button->accessLetter() == letter && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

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
    if (clickAccessKeyOwner(window(), *event, true)) {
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
