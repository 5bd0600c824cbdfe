#pragma once
// A single-line text field holding code page 1252 text, as the program's fields do: a character
// with no 1252 form becomes "?" (unless the field keeps it for its owner to refuse), the change
// event runs after every change of the text however it came, and a field that gets the focus
// other than by a mouse click selects its whole text. A letter is typed into the field; Alt and a
// button's access letter click that button.

#include <functional>
#include <QColor>
#include <QLineEdit>
#include <string>

namespace marbete {

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent);

    std::function<void()> onChange;

    std::string cp1252Text() const;
    // Replaces the text only when it differs, so an equal text runs no change event.
    void setCp1252Text(const std::string& text);

    // Fails with "Cannot focus a disabled or invisible window" when the field or its window is
    // hidden or disabled; activates the window when it is not active.
    void takeFocus();

    QColor color() const;
    void setColor(const QColor& color);

    // Every letter typed or pasted becomes its capital.
    void setUpperCaseOnly(bool upperCase);
    // A character with no 1252 form stays as typed instead of becoming "?": for a field whose text
    // is stored, where the owner refuses the text rather than store a "?" nobody typed.
    void setKeepsCharactersWithout1252Form(bool keep);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool upperCaseOnly_ = false;
    bool keepsCharactersWithout1252Form_ = false;
};

} // namespace marbete
