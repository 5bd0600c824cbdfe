#pragma once
// The label window, the program's main window: eight label lines, the quantity field, the
// buttons of every command and the exit button. The window wires its controls to their handlers;
// the rules behind the handlers live apart: the templates in label_templates, printing in
// print_commands, the customer fill in customer_fill.

#include "controls/button.h"
#include "controls/text_field.h"
#include "label/customer_fill.h"
#include "label/print_commands.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QToolButton>
#include <QWidget>

namespace marbete {

class HoverHint;

// Where the window's outer top-left corner goes so that it stands in the middle of the desktop
// spanned by all screens: offsets from the primary screen's top-left corner, never below 0.

// The label window's font: "MS Sans Serif" at 11 pixels. Where a similar face stands in for it,
// the face is narrowed until the widest caption fits the width the layout gives it.
QFont LabelWindowFont();

// A label line is red while its text is longer than 40 characters.
inline constexpr std::size_t kLabelLineWarningLength = 40;
inline constexpr QRgb kLengthWarningColour = qRgb(255, 0, 0);
QColor LabelLineColour(const std::string& text); // code page 1252

class TFimpre : public QWidget, public LabelFields, public LabelLines {
    Q_OBJECT
public:
    explicit TFimpre(PrinterAccess printer, QWidget* parent = nullptr);
    ~TFimpre() override;

    // The search dialog, wired in by the application after it is created.
    void SetCustomerPicker(CustomerPicker* picker) { customerPicker_ = picker; }

    // LabelFields and LabelLines: what the commands read and write.
    std::string QuantityText() const override;
    void SetQuantityText(const std::string& text) override;
    std::string LineText(int line) const override;
    void SetLineText(int line, const std::string& text) override;
    TextField* Line(int line) const; // 1..8

    QLabel* Label3;
    TextField* Edit3;
    Button* Button3;
    QLabel* Label4;
    TextField* Leyenda1;
    TextField* Leyenda2;
    QLabel* Label5;
    QLabel* Label6;
    TextField* Leyenda3;
    TextField* Leyenda4;
    TextField* Leyenda5;
    QLabel* Label7;
    QLabel* Label8;
    TextField* Leyenda6;
    QLabel* Label9;
    QToolButton* SpeedButton10;
    Button* Button1;
    QLabel* Label1;
    TextField* Leyenda7;
    QLabel* Label2;
    TextField* Leyenda8;
    Button* Button2;
    Button* Button4;
    Button* Button5;
    Button* Button6;
    Button* Button7;

    // Handlers; the sender is the control that raised the event and is not used.
    void SpeedButton10Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void FormShow(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Leyenda1Change(QObject* Sender);
    void Leyenda2Change(QObject* Sender);
    void Leyenda3Change(QObject* Sender);
    void Leyenda4Change(QObject* Sender);
    void Leyenda5Change(QObject* Sender);
    void Leyenda6Change(QObject* Sender);
    void Leyenda7Change(QObject* Sender);
    void Leyenda8Change(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void Button7Click(QObject* Sender);

    // The exit button's "Salir" hint.
    const HoverHint& SpeedButton10Hint() const { return *hint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setInitialTexts();
    void connectHandlers();
    void chainTabOrder();
    void showLengthWarning(TextField* line);

    PrinterAccess printer_;
    CustomerPicker* customerPicker_ = nullptr;
    HoverHint* hint_ = nullptr;
};

} // namespace marbete
