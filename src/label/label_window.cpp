#include "label/label_window.h"

#include "controls/desktop_centring.h"
#include "controls/failure_report.h"
#include "controls/window_font.h"
#include "core/error.h"
#include "label/exit_button_picture.h"
#include "label/hover_hint.h"
#include "label/label_templates.h"

#include <algorithm>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QShowEvent>
#include <stdexcept>

namespace marbete {
namespace {

const QString kCaption =
    QStringLiteral("Impresión de etiquetas de 5 X 10 cm.  sin código de barras.");
constexpr QSize kClientSize(505, 335);
constexpr QRgb kWindowBackground = qRgb(75, 175, 180);

// The window's layout in client pixels at 96 pixels per inch.
struct Caption {
    const char* text; // UTF-8
    QRect place;
};
constexpr Caption kQuantityCaption = {"Cantidad a imprimir:", {16, 16, 91, 13}};
constexpr Caption kLineCaptions[kLabelLineCount] = {
    {"Renglón 1:", {56, 52, 52, 13}},  {"Renglón 2:", {56, 76, 52, 13}},
    {"Renglón 3:", {56, 100, 52, 13}}, {"Renglón 4:", {56, 124, 52, 13}},
    {"Renglón 5:", {56, 148, 52, 13}}, {"Renglón 6:", {56, 172, 52, 13}},
    {"Renglón 7:", {56, 196, 52, 13}}, {"Renglón 8:", {56, 220, 52, 13}},
};
constexpr QRect kQuantityField(112, 16, 57, 21);
constexpr QRect kLineFields[kLabelLineCount] = {
    {112, 48, 345, 21},  {112, 72, 345, 21},  {112, 96, 345, 21},  {112, 120, 345, 21},
    {112, 144, 345, 21}, {112, 168, 345, 21}, {112, 192, 345, 21}, {112, 216, 345, 21},
};
constexpr QRect kExitButton(464, 16, 23, 22);

struct Command {
    const char* caption; // UTF-8; "&" marks the access letter
    QRect place;
};
constexpr Command kPrintTemplate = {"&Imprimir Plantilla", {184, 16, 121, 25}};
constexpr Command kClear = {"&Limpiar Plantilla", {328, 16, 131, 25}};
constexpr Command kDistribution = {"Plantilla de Distribución", {16, 248, 137, 25}};
constexpr Command kImport = {"Plantilla de Importación", {176, 248, 137, 25}};
constexpr Command kFindCustomer = {"Buscar Cliente", {336, 248, 137, 25}};
constexpr Command kPrintFragile = {"Imprimir Frágil", {16, 288, 137, 25}};
constexpr Command kPrintInvoiceCopy = {"Imprimir Copia de Factura", {176, 288, 297, 25}};

// The largest stretch, in percent, at which every caption still fits its width.
int stretchThatFitsCaptions(const QFont& font) {
    const QFontMetrics metrics(font);
    int stretch = 100;
    const auto fit = [&](const Caption& caption) {
        const int advance = metrics.horizontalAdvance(QString::fromUtf8(caption.text));
        if (advance > caption.place.width()) {
            stretch = std::min(stretch, 100 * caption.place.width() / advance);
        }
    };
    fit(kQuantityCaption);
    for (const Caption& caption : kLineCaptions) {
        fit(caption);
    }
    return stretch;
}

} // namespace

QFont labelWindowFont() {
    QFont font = windowFont();
    // The stand-in faces are wider than MS Sans Serif; unnarrowed, "Cantidad a imprimir:"
    // would run under the quantity field.
    const int stretch = stretchThatFitsCaptions(font);
    if (stretch < 100) {
        font.setStretch(stretch);
    }
    return font;
}

QColor labelLineColour(const std::string& text) {
    if (text.size() > kLabelLineWarningLength) {
        return QColor(kLengthWarningColour);
    }
    return QGuiApplication::palette().color(QPalette::Base);
}

LabelWindow::LabelWindow(LabelPrinterAccess printer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      printer_(std::move(printer)) {
    setWindowTitle(kCaption);
    setFixedSize(kClientSize);
    new DesktopCentring(this);
    setFont(labelWindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(kWindowBackground));
    setPalette(background);
    setAutoFillBackground(true);

    createControls();
    setInitialTexts();
    connectHandlers();
    chainTabOrder();
}

LabelWindow::~LabelWindow() = default;

// Each control is named as its member, so it can be found by name.
void LabelWindow::createControls() {
    const auto caption = [this](const char* name, const Caption& c) {
        auto* label = new QLabel(QString::fromUtf8(c.text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(c.place);
        return label;
    };
    const auto field = [this](const char* name, const QRect& place) {
        auto* edit = new TextField(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(place);
        return edit;
    };
    const auto button = [this](const char* name, const Command& c) {
        auto* b = new Button(QString::fromUtf8(c.caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(c.place);
        return b;
    };

    quantityCaption = caption("quantityCaption", kQuantityCaption);
    quantityField = field("quantityField", kQuantityField);
    printTemplateButton = button("printTemplateButton", kPrintTemplate);
    clearButton = button("clearButton", kClear);
    for (std::size_t i = 0; i < lineFields.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        lineCaptions[i] = caption(("lineCaption" + number).c_str(), kLineCaptions[i]);
        lineFields[i] = field(("lineField" + number).c_str(), kLineFields[i]);
    }
    distributionTemplateButton = button("distributionTemplateButton", kDistribution);
    importTemplateButton = button("importTemplateButton", kImport);
    findCustomerButton = button("findCustomerButton", kFindCustomer);
    printFragileButton = button("printFragileButton", kPrintFragile);
    printInvoiceCopyButton = button("printInvoiceCopyButton", kPrintInvoiceCopy);

    exitButton = new QToolButton(this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setGeometry(kExitButton);
    exitButton->setFocusPolicy(Qt::NoFocus);
    exitButton->setAutoRaise(true);
    exitButton->setIcon(exitButtonIcon());
    exitButton->setIconSize(QSize(16, 16));
    hint_ = new HoverHint(exitButton, QStringLiteral("Salir"));
}

// Set before the change handlers are connected: opening the window runs no change event.
void LabelWindow::setInitialTexts() {
    quantityField->setCp1252Text("1");
    const LabelTexts texts = initialLabelTexts();
    for (int line = 1; line <= kLabelLineCount; ++line) {
        setLineText(line, texts[static_cast<std::size_t>(line - 1)]);
    }
}

void LabelWindow::connectHandlers() {
    connect(exitButton, &QToolButton::clicked, this, [this] { runHandler([this] { onExit(); }); });
    printTemplateButton->onClick = [this] { onPrintTemplate(); };
    clearButton->onClick = [this] { onClear(); };
    distributionTemplateButton->onClick = [this] { onDistributionTemplate(); };
    importTemplateButton->onClick = [this] { onImportTemplate(); };
    findCustomerButton->onClick = [this] { onFindCustomer(); };
    printFragileButton->onClick = [this] { onPrintFragile(); };
    printInvoiceCopyButton->onClick = [this] { onPrintInvoiceCopy(); };
    for (TextField* line : lineFields) {
        line->onChange = [this, line] { onLineChange(line); };
    }
}

// Down the quantity and lines 1 to 6, up to the two top buttons, down again to lines 7 and 8
// and the lower buttons; Tab after the last comes back to the quantity.
void LabelWindow::chainTabOrder() {
    QWidget* const order[] = {
        quantityField,        lineFields[0],      lineFields[1],      lineFields[2],
        lineFields[3],        lineFields[4],      lineFields[5],      printTemplateButton,
        clearButton,          lineFields[6],      lineFields[7],      distributionTemplateButton,
        importTemplateButton, findCustomerButton, printFragileButton, printInvoiceCopyButton};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

std::string LabelWindow::quantityText() const {
    return quantityField->cp1252Text();
}

void LabelWindow::setQuantityText(const std::string& text) {
    quantityField->setCp1252Text(text);
}

std::string LabelWindow::lineText(int line) const {
    return lineField(line)->cp1252Text();
}

void LabelWindow::setLineText(int line, const std::string& text) {
    lineField(line)->setCp1252Text(text);
}

TextField* LabelWindow::lineField(int line) const {
    if (line < 1 || line > kLabelLineCount) {
        throw std::out_of_range("label line " + std::to_string(line) + " does not exist");
    }
    return lineFields[static_cast<std::size_t>(line - 1)];
}

void LabelWindow::showEvent(QShowEvent* event) {
    // A show that the program asked for, not the window system's restore after minimising.
    if (!event->spontaneous()) {
        runHandler([this] { onShow(); });
    }
    QWidget::showEvent(event);
}

void LabelWindow::onLineChange(TextField* line) {
    line->setColor(labelLineColour(line->cp1252Text()));
}

void LabelWindow::onExit() {
    close();
}

void LabelWindow::onPrintTemplate() {
    printTemplate(*this, printer_);
}

void LabelWindow::onShow() {
    quantityField->takeFocus();
}

void LabelWindow::onClear() {
    for (int line = 1; line <= kLabelLineCount; ++line) {
        setLineText(line, "");
    }
    lineFields[0]->takeFocus();
}

void LabelWindow::onDistributionTemplate() {
    clearButton->performClick();
    for (const LineSetting& setting : distributionTemplateSettings()) {
        setLineText(setting.line, setting.text);
    }
    lineFields[0]->takeFocus();
}

void LabelWindow::onImportTemplate() {
    clearButton->performClick();
    distributionTemplateButton->performClick();
    for (const LineSetting& setting : importTemplateSettings()) {
        setLineText(setting.line, setting.text);
    }
    lineFields[0]->takeFocus();
}

void LabelWindow::onFindCustomer() {
    if (!customerPicker_) {
        throw EInvalidOperation("The customer search dialog is not available");
    }
    fillFromCustomer(*customerPicker_, *this, [this] { clearButton->performClick(); });
}

void LabelWindow::onPrintFragile() {
    printFragile(*this, printer_);
}

void LabelWindow::onPrintInvoiceCopy() {
    printInvoiceCopy(*this, printer_);
}

} // namespace marbete
