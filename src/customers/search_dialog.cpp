#include "customers/search_dialog.h"

#include "controls/desktop_centring.h"
#include "controls/failure_report.h"
#include "controls/window_font.h"
#include "core/error.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QShowEvent>

#include <algorithm>

namespace marbete {
namespace {

constexpr QSize kClientSize(432, 201);
constexpr QRgb kBackground = qRgb(75, 175, 180);

constexpr QRect kSearchCaption(16, 16, 36, 13);
constexpr QRect kSearchField(56, 16, 281, 21);
constexpr QRect kAcceptButton(344, 16, 75, 25);
constexpr QRect kCodeMode(80, 48, 81, 17);
constexpr QRect kNameMode(224, 48, 89, 17);
constexpr QRect kGrid(8, 80, 417, 113);

constexpr int kAccepted = 1;
constexpr int kClosed = 2;

// How soon a change of the file that came while the operator typed a change is looked at again.
constexpr int kFileChangeRetryMilliseconds = 500;
// How often the file is looked at while the dialog is shown.
constexpr int kLookAtTheFileMilliseconds = 1000;

// Rows from the grid's top row on that are checked against the file before the dialog is shown
// again: more than the grid shows.
constexpr std::size_t kRowsCheckedWhenShown = 64;

std::unique_ptr<CustomerTable> openCustomerTable(const std::filesystem::path& directory) {
    auto table = std::make_unique<CustomerTable>();
    table->open(directory, dbase::OpenMode::ReadWriteOrReadOnly, CustomerTable::Counting::InSteps);
    return table;
}

// The search field, the button and the grid keep the system's colours over the dialog's own.
void keepSystemColours(QWidget* control) {
    const QPalette system = QGuiApplication::palette();
    QPalette palette = control->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, system.color(role));
    }
    control->setPalette(palette);
}

} // namespace

SearchDialog::SearchDialog(const std::filesystem::path& tableDirectory, QWidget* parent)
    : SearchDialog(openCustomerTable(tableDirectory), parent) {}

SearchDialog::SearchDialog(std::unique_ptr<CustomerTable> openedTable, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ownedTable_(std::move(openedTable)), table(*ownedTable_) {
    setUpWindow();
    createControls();
    connectHandlers();
    chainTabOrder();
}

void SearchDialog::setUpWindow() {
    setObjectName(QStringLiteral("searchDialog"));
    setWindowTitle(QStringLiteral("Buscar cliente"));
    setFixedSize(kClientSize);
    setSizeGripEnabled(false);
    setFont(windowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(kBackground));
    setPalette(background);
    setAutoFillBackground(true);
    new DesktopCentring(this);
}

void SearchDialog::createControls() {
    searchCaption = new QLabel(QStringLiteral("Buscar:"), this);
    searchCaption->setObjectName(QStringLiteral("searchCaption"));
    searchCaption->setTextFormat(Qt::PlainText);
    searchCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    searchCaption->setGeometry(kSearchCaption);

    searchField = new TextField(this);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setUpperCaseOnly(true);
    searchField->setGeometry(kSearchField);
    keepSystemColours(searchField);

    acceptButton = new Button(QStringLiteral("Aceptar"), this);
    acceptButton->setObjectName(QStringLiteral("acceptButton"));
    acceptButton->setDefault(true);
    acceptButton->setGeometry(kAcceptButton);
    keepSystemColours(acceptButton);

    codeMode = new QRadioButton(QStringLiteral("Por código"), this);
    codeMode->setObjectName(QStringLiteral("codeMode"));
    codeMode->setGeometry(kCodeMode);
    codeMode->setChecked(true);

    nameMode = new QRadioButton(QStringLiteral("Por nombre"), this);
    nameMode->setObjectName(QStringLiteral("nameMode"));
    nameMode->setGeometry(kNameMode);

    ownedGridModel_ = std::make_unique<CustomerGridModel>(table, this);
    gridModel = ownedGridModel_.get();
    gridModel->setObjectName(QStringLiteral("gridModel"));
    ownedGrid_ = std::make_unique<CustomerGrid>(*gridModel, this);
    grid = ownedGrid_.get();
    grid->setObjectName(QStringLiteral("grid"));
    grid->setGeometry(kGrid);
    keepSystemColours(grid);
}

void SearchDialog::connectHandlers() {
    searchField->onChange = [this] { onSearchTextChange(); };
    acceptButton->onClick = [this] { onAccept(); };
    fileChangeLater_.setSingleShot(true);
    fileChangeLater_.setInterval(kFileChangeRetryMilliseconds);
    const auto fileChanged = [this] { runHandler([this] { onCustomerFileChange(); }); };
    connect(&fileWatch_, &CustomerFileWatch::changed, this, fileChanged);
    connect(&fileChangeLater_, &QTimer::timeout, this, fileChanged);
    // A watch misses what another machine writes to a shared folder: the file is looked at every
    // second as well, which costs one system call while nothing changed.
    lookAtTheFile_.setInterval(kLookAtTheFileMilliseconds);
    connect(&lookAtTheFile_, &QTimer::timeout, this, [this] {
        if (!isTypingAChange()) {
            runHandler([this] { onCustomerFileChange(); });
        }
    });
    connect(codeMode, &QRadioButton::toggled, this, [this] { keepCheckedModeTheTabStop(); });
    keepCheckedModeTheTabStop();
    // A step whenever the program has waited a moment for input: with no wait between steps
    // (a timer of 0 ms), the windows' paints would stay in the window system's queue of
    // requests, which the program hands over when it waits, until the whole file was counted.
    countLater_.setInterval(1);
    connect(&countLater_, &QTimer::timeout, this, [this] { countMoreRecords(); });
    if (table.isCounting()) {
        countLater_.start();
    }
    checkIndexLater_.setInterval(1);
    connect(&checkIndexLater_, &QTimer::timeout, this, [this] { checkIndexSome(); });
}

// The index is checked against the records while the dialog is shown and the program waits, so
// that an index another program left behind is known before the operator types into the grid.
// A failure to read stops the check quietly: the operator's next act meets it and tells it.
void SearchDialog::checkIndexSome() {
    bool more = false;
    try {
        more = table.checkIndexSome();
    } catch (const Error&) {
    }
    if (!more) {
        checkIndexLater_.stop();
    }
}

// A failure (the file cut shorter as it was read) is told once, and the rest of the count is
// left to the next act of the operator, which counts it again. The count done, the grid places
// its rows while the program still waits, not when the operator asks for the dialog.
void SearchDialog::countMoreRecords() {
    bool more = false;
    runHandler([&] { more = table.countMore(); });
    if (!more) {
        countLater_.stop();
        grid->placeRows();
    }
}

// Tab goes search field, "Aceptar", the checked mode button, grid; in the grid Tab moves
// between cells.
void SearchDialog::chainTabOrder() {
    QWidget::setTabOrder(searchField, acceptButton);
    QWidget::setTabOrder(acceptButton, codeMode);
    QWidget::setTabOrder(codeMode, nameMode);
    QWidget::setTabOrder(nameMode, grid);
}

// The two mode buttons are one group: only the checked one is reached by Tab, the arrows move
// between them.
void SearchDialog::keepCheckedModeTheTabStop() {
    for (QRadioButton* mode : {codeMode, nameMode}) {
        mode->setFocusPolicy(mode->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void SearchDialog::setDeleteConfirmation(DeleteConfirmation* confirmation) {
    grid->setDeleteConfirmation(confirmation);
}

// The table is shared with other programs: each showing takes in the records they appended or
// deleted since, staying on the same customer. What the file's header and length tell (appends,
// a pack, a replacement) and the rows about to be shown are looked at first; the pass over every
// deletion flag waits until the dialog is on the screen (see paintEvent).
int SearchDialog::showModal() {
    const std::size_t top = static_cast<std::size_t>(std::max(0, grid->topRow()));
    table.takeInFileChanges(CustomerTable::Tell::Nobody,
                            CustomerTable::RowsAboutToShow{top, kRowsCheckedWhenShown});
    refreshWhenPainted_ = true;
    return exec();
}

void SearchDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (refreshWhenPainted_) {
        refreshWhenPainted_ = false;
        // Once this paint is on the screen: the window system may still hold it in its queue
        // of requests until the program next waits, so it is handed over first.
        QTimer::singleShot(0, this, [this] {
            QGuiApplication::sync();
            // What changed while the dialog was not shown: no customer of it was on the screen.
            runHandler([this] { onCustomerFileChange(CustomerTable::Tell::Nobody); });
        });
    }
}

void SearchDialog::onShow() {
    searchField->setCp1252Text("");
    codeMode->setChecked(true);
    gridModel->changeGate().newShowing();
    fileWatch_.start(table.filePath());
    lookAtTheFile_.start();
    checkIndexLater_.start();
}

bool SearchDialog::isTypingAChange() const {
    return table.state() != CustomerTable::State::Browse || grid->isEditing();
}

// What the grid shows is what the file holds, with the current customer kept: appends, deletions,
// a pack, a replacement and values changed in place alike (CustomerTable::takeInFileChanges, the
// one way in for them). A change being typed is left alone (its record is confirmed when it is
// written) and the file looked at again a moment later. A file that keeps failing to be read
// (replaced by a table of other fields) is told once, not at every write of the other program.
void SearchDialog::onCustomerFileChange(CustomerTable::Tell tell) {
    if (isTypingAChange()) {
        fileChangeLater_.start();
        return;
    }
    try {
        if (table.takeInFileChanges(tell)) {
            checkIndexLater_.start(); // the index is checked against the file as it now stands
        }
        fileChangeFailure_.reset();
    } catch (const Error& failure) {
        if (fileChangeFailure_ == failure.message()) {
            return;
        }
        fileChangeFailure_ = failure.message();
        throw;
    }
}

// Every change searches again with the whole text, from the start of the table. By code, a
// text without a digit searches nothing yet, so that a code's leading letters can be typed.
void SearchDialog::onSearchTextChange() {
    const std::string text = searchField->cp1252Text();
    if (text.empty()) {
        return;
    }
    const char* keyField = nullptr;
    if (codeMode->isChecked()) {
        if (text.find_first_of("0123456789") == std::string::npos) {
            return;
        }
        keyField = "cliente";
    } else if (nameMode->isChecked()) {
        keyField = "nombre";
    } else {
        return;
    }
    grid->settleEditor();
    if (table.locate(keyField, text)) {
        grid->centreCurrentRow();
    }
}

// A show that the program asked for, not the window system's restore.
void SearchDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        runHandler([this] { onShow(); });
        giveFocusBack();
    }
    QDialog::showEvent(event);
}

void SearchDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        fileWatch_.stop();
        fileChangeLater_.stop();
        lookAtTheFile_.stop();
        checkIndexLater_.stop();
    }
    QDialog::hideEvent(event);
}

// Back at the front: a file watch can miss a change (a shared folder on another machine), so the
// file is looked at before the operator acts. The first activation of a showing leaves it to the
// look that follows the first paint.
void SearchDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() &&
        !isTypingAChange() && !refreshWhenPainted_) {
        runHandler([this] { onCustomerFileChange(); });
    }
    QDialog::changeEvent(event);
}

// Escape never closes the dialog: it has no cancel button. Alt+F4 closes it where no window
// manager takes the key first.
void SearchDialog::keyPressEvent(QKeyEvent* event) {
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

// The label is filled from the customer the grid shows: a change another program made that the
// grid does not show yet is taken in and drawn first, so that the label never holds what was never
// on the screen.
void SearchDialog::onAccept() {
    runHandler([this] { grid->settleEditor(); });
    if (!isTypingAChange()) {
        bool changed = false;
        bool customerKept = false;
        runHandler([this, &changed, &customerKept] {
            changed = table.takeInFileChanges();
            customerKept = true;
        });
        if (changed) {
            grid->viewport()->repaint();
        }
        // The customer on the screen is gone: the box said so, and no other customer reaches
        // the label unseen.
        if (!customerKept) {
            return;
        }
    }
    done(kAccepted);
}

// The close box, Alt+F4 and the window menu end the dialog with result 2.
void SearchDialog::reject() {
    done(kClosed);
}

void SearchDialog::done(int result) {
    rememberFocusedControl();
    // What was typed into the grid's open cell belongs to the record the caller reads next.
    runHandler([this] { grid->settleEditor(); });
    QDialog::done(result);
}

void SearchDialog::rememberFocusedControl() {
    const QWidget* const controls[] = {searchField, acceptButton, codeMode, nameMode, grid};
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (std::find(std::begin(controls), std::end(controls), w) != std::end(controls)) {
            focusedWhenClosed_ = w;
            return;
        }
    }
}

void SearchDialog::giveFocusBack() {
    QWidget* target = focusedWhenClosed_ ? focusedWhenClosed_.data() : searchField;
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace marbete
