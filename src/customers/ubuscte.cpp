#include "customers/ubuscte.h"

#include "controls/desktop_centring.h"
#include "controls/failure_report.h"
#include "controls/window_font.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>

#include <algorithm>

namespace marbete {
namespace {

constexpr QSize kClientSize(432, 201);
constexpr QRgb kBackground = qRgb(75, 175, 180);

constexpr QRect kLabel1(16, 16, 36, 13);
constexpr QRect kEdit1(56, 16, 281, 21);
constexpr QRect kButton1(344, 16, 75, 25);
constexpr QRect kRadioButton1(80, 48, 81, 17);
constexpr QRect kRadioButton2(224, 48, 89, 17);
constexpr QRect kDBGrid1(8, 80, 417, 113);

constexpr int kAccepted = 1;
constexpr int kClosed = 2;

std::unique_ptr<Table1> OpenCustomerTable(const std::filesystem::path& directory) {
    auto table = std::make_unique<Table1>();
    table->Open(directory);
    return table;
}

// The search field, the button and the grid keep the system's colours over the dialog's own.
void KeepSystemColours(QWidget* control) {
    const QPalette system = QGuiApplication::palette();
    QPalette palette = control->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, system.color(role));
    control->setPalette(palette);
}

} // namespace

TFbuscte::TFbuscte(const std::filesystem::path& tableDirectory, QWidget* parent)
    : TFbuscte(OpenCustomerTable(tableDirectory), parent) {}

TFbuscte::TFbuscte(std::unique_ptr<marbete::Table1> openedTable, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      table_(std::move(openedTable)), Table1(*table_) {
    setUpWindow();
    createControls();
    connectHandlers();
    chainTabOrder();
}

// The grid and its model go before the table they show.
TFbuscte::~TFbuscte() {
    delete DBGrid1;
    delete DataSource1;
}

void TFbuscte::setUpWindow() {
    setObjectName(QStringLiteral("Fbuscte"));
    setWindowTitle(QStringLiteral("Buscar cliente"));
    setFixedSize(kClientSize);
    setSizeGripEnabled(false);
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(kBackground));
    setPalette(background);
    setAutoFillBackground(true);
    new DesktopCentring(this);
}

void TFbuscte::createControls() {
    Label1 = new QLabel(QStringLiteral("Buscar:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(kLabel1);

    Edit1 = new TextField(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->SetUpperCaseOnly(true);
    Edit1->setGeometry(kEdit1);
    KeepSystemColours(Edit1);

    Button1 = new Button(QStringLiteral("Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(kButton1);
    KeepSystemColours(Button1);

    RadioButton1 = new QRadioButton(QStringLiteral("Por código"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(kRadioButton1);
    RadioButton1->setChecked(true);

    RadioButton2 = new QRadioButton(QStringLiteral("Por nombre"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(kRadioButton2);

    DataSource1 = new CustomerGridModel(Table1, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBGrid1 = new CustomerGrid(*DataSource1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(kDBGrid1);
    KeepSystemColours(DBGrid1);
}

void TFbuscte::connectHandlers() {
    Edit1->OnChange = [this] { Edit1Change(Edit1); };
    Button1->OnClick = [this] { done(kAccepted); };
    connect(RadioButton1, &QRadioButton::toggled, this, [this] { keepCheckedModeTheTabStop(); });
    keepCheckedModeTheTabStop();
}

// Tab goes search field, "Aceptar", the checked mode button, grid; in the grid Tab moves
// between cells.
void TFbuscte::chainTabOrder() {
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, RadioButton1);
    QWidget::setTabOrder(RadioButton1, RadioButton2);
    QWidget::setTabOrder(RadioButton2, DBGrid1);
}

// The two mode buttons are one group: only the checked one is reached by Tab, the arrows move
// between them.
void TFbuscte::keepCheckedModeTheTabStop() {
    for (QRadioButton* mode : {RadioButton1, RadioButton2})
        mode->setFocusPolicy(mode->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TFbuscte::SetDeleteConfirmation(DeleteConfirmation* confirmation) {
    DBGrid1->SetDeleteConfirmation(confirmation);
}

// The table is shared with other programs: each showing takes in the records they appended or
// deleted since, staying on the same customer.
int TFbuscte::ShowModal() {
    Table1.Refresh();
    return exec();
}

void TFbuscte::FormShow(QObject* /*Sender*/) {
    Edit1->SetText("");
    RadioButton1->setChecked(true);
}

// Every change searches again with the whole text, from the start of the table. By code, a
// text without a digit searches nothing yet, so that a code's leading letters can be typed.
void TFbuscte::Edit1Change(QObject* /*Sender*/) {
    const std::string text = Edit1->Text();
    if (text.empty())
        return;
    const char* keyField = nullptr;
    if (RadioButton1->isChecked()) {
        if (text.find_first_of("0123456789") == std::string::npos)
            return;
        keyField = "cliente";
    } else if (RadioButton2->isChecked()) {
        keyField = "nombre";
    } else {
        return;
    }
    DBGrid1->SettleEditor();
    if (Table1.Locate(keyField, text))
        DBGrid1->CentreCurrentRow();
}

// A show that the program asked for, not the window system's restore.
void TFbuscte::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        RunHandler([this] { FormShow(this); });
        giveFocusBack();
    }
    QDialog::showEvent(event);
}

// Escape never closes the dialog: it has no cancel button. Alt+F4 closes it where no window
// manager takes the key first.
void TFbuscte::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box, Alt+F4 and the window menu end the dialog with result 2.
void TFbuscte::reject() {
    done(kClosed);
}

void TFbuscte::done(int result) {
    rememberFocusedControl();
    // What was typed into the grid's open cell belongs to the record the caller reads next.
    RunHandler([this] { DBGrid1->SettleEditor(); });
    QDialog::done(result);
}

void TFbuscte::rememberFocusedControl() {
    const QWidget* const controls[] = {Edit1, Button1, RadioButton1, RadioButton2, DBGrid1};
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (std::find(std::begin(controls), std::end(controls), w) != std::end(controls)) {
            focusedWhenClosed_ = w;
            return;
        }
}

void TFbuscte::giveFocusBack() {
    QWidget* target = focusedWhenClosed_ ? focusedWhenClosed_.data() : Edit1;
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace marbete
