#pragma once
// A push button whose command can also be run by another command, as the platform's buttons
// could: performClick() runs the handler directly, so a failure in it ends the calling command as
// well. Enter and space click the focused button, so does its access letter alone; Alt and the
// access letter click it from anywhere in the window without moving the focus.

#include <functional>
#include <QPushButton>

namespace marbete {

class Button : public QPushButton {
    Q_OBJECT
public:
    Button(const QString& caption, QWidget* parent);

    std::function<void()> onClick;

    // The click operation that a command uses; the same handler a mouse click reaches.
    void performClick();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QChar accessLetter() const;
};

} // namespace marbete
