#pragma once
// A push button whose command can also be run by another command, as the platform's buttons
// could: performClick() runs the handler directly, so a failure in it ends the calling command as
// well. Enter and space click the focused button. An "&" in the caption marks its access letter:
// while any button of the window has the focus, that letter alone clicks the button that owns it;
// Alt and the letter, in either case, click it from anywhere in the window without moving the
// focus.

#include <functional>
#include <QPushButton>

class QKeyEvent;

namespace marbete {

// Clicks the enabled, visible button of `window` whose access letter `event` gives, when the
// keys are Alt and the letter (Shift allowed), or the letter alone (Shift allowed) if
// `letterAlone` is true. True when a button was clicked.
bool clickAccessKeyOwner(QWidget* window, const QKeyEvent& event, bool letterAlone);

class Button : public QPushButton {
    Q_OBJECT
public:
    Button(const QString& caption, QWidget* parent);

    std::function<void()> onClick;

    // The click operation that a command uses; the same handler a mouse click reaches.
    void performClick();

    // The letter after the caption's single "&", in capitals; none without one.
    QChar accessLetter() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace marbete
