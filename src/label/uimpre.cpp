#include "label/uimpre.h"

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
        if (advance > caption.place.width())
            stretch = std::min(stretch, 100 * caption.place.width() / advance);
    };
    fit(kQuantityCaption);
    for (const Caption& caption : kLineCaptions)
        fit(caption);
    return stretch;
}

} // namespace

QFont LabelWindowFont() {
    QFont font = WindowFont();
    // The stand-in faces are wider than MS Sans Serif; unnarrowed, "Cantidad a imprimir:"
    // would run under the quantity field.
    const int stretch = stretchThatFitsCaptions(font);
    if (stretch < 100)
        font.setStretch(stretch);
    return font;
}

QColor LabelLineColour(const std::string& text) {
    if (text.size() > kLabelLineWarningLength)
        return QColor(kLengthWarningColour);
    return QGuiApplication::palette().color(QPalette::Base);
}

TFimpre::TFimpre(PrinterAccess printer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      printer_(std::move(printer)) {
    setWindowTitle(kCaption);
    setFixedSize(kClientSize);
    new DesktopCentring(this);
    setFont(LabelWindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(kWindowBackground));
    setPalette(background);
    setAutoFillBackground(true);

    createControls();
    setInitialTexts();
    connectHandlers();
    chainTabOrder();
}

TFimpre::~TFimpre() = default;

// Each control is named as its member, so it can be found by name.
void TFimpre::createControls() {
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

    Label3 = caption("Label3", kQuantityCaption);
    Edit3 = field("Edit3", kQuantityField);
    Button3 = button("Button3", kPrintTemplate);
    Button1 = button("Button1", kClear);

    Label4 = caption("Label4", kLineCaptions[0]);
    Leyenda1 = field("Leyenda1", kLineFields[0]);
    Label5 = caption("Label5", kLineCaptions[1]);
    Leyenda2 = field("Leyenda2", kLineFields[1]);
    Label6 = caption("Label6", kLineCaptions[2]);
    Leyenda3 = field("Leyenda3", kLineFields[2]);
    Label7 = caption("Label7", kLineCaptions[3]);
    Leyenda4 = field("Leyenda4", kLineFields[3]);
    Label8 = caption("Label8", kLineCaptions[4]);
    Leyenda5 = field("Leyenda5", kLineFields[4]);
    Label9 = caption("Label9", kLineCaptions[5]);
    Leyenda6 = field("Leyenda6", kLineFields[5]);
    Label1 = caption("Label1", kLineCaptions[6]);
    Leyenda7 = field("Leyenda7", kLineFields[6]);
    Label2 = caption("Label2", kLineCaptions[7]);
    Leyenda8 = field("Leyenda8", kLineFields[7]);

    Button2 = button("Button2", kDistribution);
    Button4 = button("Button4", kImport);
    Button5 = button("Button5", kFindCustomer);
    Button6 = button("Button6", kPrintFragile);
    Button7 = button("Button7", kPrintInvoiceCopy);

    SpeedButton10 = new QToolButton(this);
    SpeedButton10->setObjectName(QStringLiteral("SpeedButton10"));
    SpeedButton10->setGeometry(kExitButton);
    SpeedButton10->setFocusPolicy(Qt::NoFocus);
    SpeedButton10->setAutoRaise(true);
    SpeedButton10->setIcon(ExitButtonIcon());
    SpeedButton10->setIconSize(QSize(16, 16));
    hint_ = new HoverHint(SpeedButton10, QStringLiteral("Salir"));
}

// Set before the change handlers are connected: opening the window runs no change event.
void TFimpre::setInitialTexts() {
    Edit3->SetText("1");
    const LabelTexts texts = InitialLabelTexts();
    for (int line = 1; line <= kLabelLineCount; ++line)
        SetLineText(line, texts[static_cast<std::size_t>(line - 1)]);
}

void TFimpre::connectHandlers() {
    connect(SpeedButton10, &QToolButton::clicked, this,
            [this] { RunHandler([this] { SpeedButton10Click(SpeedButton10); }); });
    Button3->OnClick = [this] { Button3Click(Button3); };
    Button1->OnClick = [this] { Button1Click(Button1); };
    Button2->OnClick = [this] { Button2Click(Button2); };
    Button4->OnClick = [this] { Button4Click(Button4); };
    Button5->OnClick = [this] { Button5Click(Button5); };
    Button6->OnClick = [this] { Button6Click(Button6); };
    Button7->OnClick = [this] { Button7Click(Button7); };
    Leyenda1->OnChange = [this] { Leyenda1Change(Leyenda1); };
    Leyenda2->OnChange = [this] { Leyenda2Change(Leyenda2); };
    Leyenda3->OnChange = [this] { Leyenda3Change(Leyenda3); };
    Leyenda4->OnChange = [this] { Leyenda4Change(Leyenda4); };
    Leyenda5->OnChange = [this] { Leyenda5Change(Leyenda5); };
    Leyenda6->OnChange = [this] { Leyenda6Change(Leyenda6); };
    Leyenda7->OnChange = [this] { Leyenda7Change(Leyenda7); };
    Leyenda8->OnChange = [this] { Leyenda8Change(Leyenda8); };
}

// Down the quantity and lines 1 to 6, up to the two top buttons, down again to lines 7 and 8
// and the lower buttons; Tab after the last comes back to the quantity.
void TFimpre::chainTabOrder() {
    QWidget* const order[] = {Edit3,    Leyenda1, Leyenda2, Leyenda3, Leyenda4, Leyenda5,
                              Leyenda6, Button3,  Button1,  Leyenda7, Leyenda8, Button2,
                              Button4,  Button5,  Button6,  Button7};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

std::string TFimpre::QuantityText() const {
    return Edit3->Text();
}

void TFimpre::SetQuantityText(const std::string& text) {
    Edit3->SetText(text);
}

std::string TFimpre::LineText(int line) const {
    return Line(line)->Text();
}

void TFimpre::SetLineText(int line, const std::string& text) {
    Line(line)->SetText(text);
}

TextField* TFimpre::Line(int line) const {
    TextField* const lines[kLabelLineCount] = {Leyenda1, Leyenda2, Leyenda3, Leyenda4,
                                               Leyenda5, Leyenda6, Leyenda7, Leyenda8};
    if (line < 1 || line > kLabelLineCount)
        throw std::out_of_range("label line " + std::to_string(line) + " does not exist");
    return lines[line - 1];
}

void TFimpre::showEvent(QShowEvent* event) {
    // A show that the program asked for, not the window system's restore after minimising.
    if (!event->spontaneous()) {
        RunHandler([this] { FormShow(this); });
    }
    QWidget::showEvent(event);
}

void TFimpre::showLengthWarning(TextField* line) {
    line->SetColor(LabelLineColour(line->Text()));
}

void TFimpre::SpeedButton10Click(QObject* /*Sender*/) {
    close();
}

void TFimpre::Button3Click(QObject* /*Sender*/) {
    PrintTemplate(*this, printer_);
}

void TFimpre::FormShow(QObject* /*Sender*/) {
    Edit3->SetFocus();
}

void TFimpre::Button1Click(QObject* /*Sender*/) {
    for (int line = 1; line <= kLabelLineCount; ++line)
        SetLineText(line, "");
    Leyenda1->SetFocus();
}

void TFimpre::Button2Click(QObject* /*Sender*/) {
    Button1->Click();
    for (const LineSetting& setting : DistributionTemplateSettings())
        SetLineText(setting.line, setting.text);
    Leyenda1->SetFocus();
}

void TFimpre::Button4Click(QObject* /*Sender*/) {
    Button1->Click();
    Button2->Click();
    for (const LineSetting& setting : ImportTemplateSettings())
        SetLineText(setting.line, setting.text);
    Leyenda1->SetFocus();
}

void TFimpre::Leyenda1Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda1);
}
void TFimpre::Leyenda2Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda2);
}
void TFimpre::Leyenda3Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda3);
}
void TFimpre::Leyenda4Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda4);
}
void TFimpre::Leyenda5Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda5);
}
void TFimpre::Leyenda6Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda6);
}
void TFimpre::Leyenda7Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda7);
}
void TFimpre::Leyenda8Change(QObject* /*Sender*/) {
    showLengthWarning(Leyenda8);
}

void TFimpre::Button5Click(QObject* /*Sender*/) {
    if (!customerPicker_)
        throw EInvalidOperation("The customer search dialog is not available");
    FillFromCustomer(*customerPicker_, *this, [this] { Button1->Click(); });
}

void TFimpre::Button6Click(QObject* /*Sender*/) {
    PrintFragile(*this, printer_);
}

void TFimpre::Button7Click(QObject* /*Sender*/) {
    PrintInvoiceCopy(*this, printer_);
}

} // namespace marbete
