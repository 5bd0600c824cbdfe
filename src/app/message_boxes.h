#pragma once
// The two boxes through which failures reach the operator. The application shows them through
// this interface, so that tests can see what would be shown.

#include <QString>

namespace marbete {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A failing command: stop icon, OK; the program's other windows wait until it is closed.
    virtual void showError(const QString& title, const QString& text) = 0;
    // A failure during start-up: the same kind of box, owned by no window of the program.
    virtual void showFatal(const QString& title, const QString& text) = 0;
};

// The real, modal boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void showError(const QString& title, const QString& text) override;
    void showFatal(const QString& title, const QString& text) override;
};

} // namespace marbete
