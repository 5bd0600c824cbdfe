#include "controls/text_field.h"

#include "controls/button.h"
#include "controls/failure_report.h"
#include "controls/qt_text.h"
#include "core/error.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>

namespace marbete {
namespace {

// Rewrites the text as it is edited: the field never holds a character that 1252 lacks, and in
// upper-case mode no small letter. Being a validator, it changes the text before the change
// event sees it, so the event runs once with the final text.
class SingleByteText : public QValidator {
public:
    SingleByteText(const bool& upperCase, const bool& keepAll, QObject* parent)
        : QValidator(parent), upperCase(upperCase), keepAll(keepAll) {}

    State validate(QString& input, int&) const override {
        QString text = input;
        if (upperCase) {
            for (QChar& ch : text) {
                ch = ch.toUpper(); // letter by letter: "ß" stays one character
            }
        }
        input = keepAll ? text : to1252Representable(text);
        return Acceptable;
    }

private:
    const bool& upperCase;
    const bool& keepAll;
};

} // namespace

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new SingleByteText(upperCaseOnly_, keepsCharactersWithout1252Form_, this));
    connect(this, &QLineEdit::textChanged, this, [this] { runHandler(onChange); });
}

std::string TextField::cp1252Text() const {
    return fromQString(text());
}

void TextField::setCp1252Text(const std::string& text) {
    const QString newText = toQString(text);
    if (newText != this->text()) {
        setText(newText);
    }
}

void TextField::takeFocus() {
    QWidget* top = window();
    if (!isVisible() || !isEnabled() || !top->isVisible() || !top->isEnabled()) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    if (!top->isActiveWindow()) {
        top->activateWindow();
    }
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

QColor TextField::color() const {
    return palette().color(QPalette::Base);
}

void TextField::setColor(const QColor& color) {
    if (color == this->color()) {
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TextField::setUpperCaseOnly(bool upperCase) {
    upperCaseOnly_ = upperCase;
}

void TextField::setKeepsCharactersWithout1252Form(bool keep) {
    keepsCharactersWithout1252Form_ = keep;
}

// Alt with a letter types nothing into a line edit; when it is a button's access key the button
// is clicked, Shift or not (Qt's own mnemonic takes only Alt and the letter).
void TextField::keyPressEvent(QKeyEvent* event) {
    if (clickAccessKeyOwner(window(), *event, false)) {
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering the field selects its text; the window coming back to the front (after a message
    // box, say) does not: the field keeps the selection it had.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        break;
    default:
        selectAll();
    }
}

} // namespace marbete
