#pragma once
// The label window, the program's main window: eight label lines, the quantity field, the
// buttons of every command and the exit button. The window wires its controls to their handlers;
// the rules behind the handlers live apart: the templates in label_templates, printing in
// print_commands, the customer fill in customer_fill.

#include "controls/button.h"
#include "controls/text_field.h"
#include "label/customer_fill.h"
#include "label/label_lines.h"
#include "label/print_commands.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <array>

namespace marbete {

class HoverHint;

// The label window's font: "MS Sans Serif" at 11 pixels. Where a similar face stands in for it,
// the face is narrowed until the widest caption fits the width the layout gives it.
QFont labelWindowFont();

// A label line is red while its text is longer than 40 characters.
inline constexpr std::size_t kLabelLineWarningLength = 40;
inline constexpr QRgb kLengthWarningColour = qRgb(255, 0, 0);
QColor labelLineColour(const std::string& text); // code page 1252

class LabelWindow : public QWidget, public LabelFields, public LabelLines {
    Q_OBJECT
public:
    explicit LabelWindow(LabelPrinterAccess printer, QWidget* parent = nullptr);
    ~LabelWindow() override;

    // The search dialog, wired in by the application after it is created.
    void setCustomerPicker(CustomerPicker* picker) { customerPicker_ = picker; }

    // LabelFields and LabelLines: what the commands read and write.
    std::string quantityText() const override;
    void setQuantityText(const std::string& text) override;
    std::string lineText(int line) const override;
    void setLineText(int line, const std::string& text) override;
    TextField* lineField(int line) const; // 1..8

    QLabel* quantityCaption;
    TextField* quantityField;
    std::array<QLabel*, kLabelLineCount> lineCaptions;
    std::array<TextField*, kLabelLineCount> lineFields; // label lines 1..8
    Button* printTemplateButton;
    Button* clearButton;
    Button* distributionTemplateButton;
    Button* importTemplateButton;
    Button* findCustomerButton;
    Button* printFragileButton;
    Button* printInvoiceCopyButton;
    QToolButton* exitButton;

    // The commands' handlers, named after their commands.
    void onPrintTemplate();
    void onClear();
    void onDistributionTemplate();
    void onImportTemplate();
    void onFindCustomer();
    void onPrintFragile();
    void onPrintInvoiceCopy();
    void onExit();
    // The window shown; a label line changed.
    void onShow();
    void onLineChange(TextField* line);

    // The exit button's "Salir" hint.
    const HoverHint& exitButtonHint() const { return *hint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setInitialTexts();
    void connectHandlers();
    void chainTabOrder();

    LabelPrinterAccess printer_;
    CustomerPicker* customerPicker_ = nullptr;
    HoverHint* hint_ = nullptr;
};

} // namespace marbete
