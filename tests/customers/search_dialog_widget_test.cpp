// The customer search dialog: its window, searching as the operator types, and the modal run
// with its results, placement and focus memory.

#include "search_dialog_fixture.h"

#include "core/error.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>
#include <QTest>

namespace marbete {
namespace {

using testing::SearchDialogFixture;

// The dialog is built but never shown here, so the size, colours and positions checked are those
// it has straight after construction.
TEST(SearchDialogWindow, ControlsStandWhereTheLayoutPutsThem) {
    SearchDialogFixture s;
    SearchDialog& d = *s.dialog;
    EXPECT_EQ(d.windowTitle(), "Buscar cliente");
    EXPECT_EQ(d.size(), QSize(432, 201));
    // Equal minimum and maximum sizes fix the window at 432 by 201, so the operator cannot resize
    // it.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.font().family(), "MS Sans Serif");
    EXPECT_EQ(d.font().pixelSize(), 11);
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(75, 175, 180));
    // The search field keeps the application's own base colour, so the window's coloured
    // background must not spread into it.
    EXPECT_EQ(d.searchField->palette().color(QPalette::Base),
              QGuiApplication::palette().color(QPalette::Base));

    // Positions are relative to each control's parent. The empty texts of the search field and the
    // grid are placeholders, since only labels and buttons have their text compared below.
    const struct {
        QWidget* control;
        QRect place;
        QString text;
    } controls[] = {
        {d.searchCaption, {16, 16, 36, 13}, "Buscar:"},
        {d.searchField, {56, 16, 281, 21}, ""},
        {d.acceptButton, {344, 16, 75, 25}, "Aceptar"},
        {d.codeMode, {80, 48, 81, 17}, "Por código"},
        {d.nameMode, {224, 48, 89, 17}, "Por nombre"},
        {d.grid, {8, 80, 417, 113}, ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.place);
        // The cast gives null for a control of another class, so one loop can serve all the kinds;
        // QAbstractButton covers the push button and both mode buttons.
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.text);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
    EXPECT_TRUE(d.acceptButton->isDefault());
    EXPECT_TRUE(d.codeMode->isChecked());
    EXPECT_FALSE(d.nameMode->isChecked());
}

// Start-up creates the dialog, which opens the table; a table that cannot be opened stops it.
TEST(SearchDialogWindow, TableThatCannotBeOpenedLeavesTheConstructor) {
    // No customer table is made in this directory, so the constructor has to throw. Reaching the
    // line after it is a failure, and an exception of another type would escape the handler and
    // fail the test too.
    testing::ScratchDir empty;
    try {
        SearchDialog dialog(empty.path());
        ADD_FAILURE() << "opened a table that does not exist";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find("CLIENTES.dbf"), std::string::npos) << e.message();
    }
}

// Tab reaches the checked mode button only, and stays in the grid once there.
TEST(SearchDialogWindow, TabGoesFieldButtonCheckedModeGrid) {
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "by name" : "by code");
        SearchDialogFixture s;
        s.show();
        SearchDialog& d = *s.dialog;
        (byName ? d.nameMode : d.codeMode)->setChecked(true);
        d.searchField->setFocus();
        // The grid stands twice at the end because the fourth Tab is pressed inside it and must
        // not carry the focus out again.
        QWidget* const expected[] = {d.acceptButton, byName ? d.nameMode : d.codeMode, d.grid,
                                     d.grid};
        for (QWidget* next : expected) {
            s.press(Qt::Key_Tab);
            EXPECT_EQ(SearchDialogFixture::focused(), next)
                << SearchDialogFixture::focused()->objectName().toStdString();
        }
    }
}

// --- searching as the operator types

struct SearchCase {
    // Becomes the suffix of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores only.
    const char* name;
    bool byName;
    // UTF-8 text, sent to the field one character at a time.
    const char* typed;
    const char* foundCode; // the current customer after the typing
};

class Searching : public ::testing::TestWithParam<SearchCase> {};

// Because the keys arrive singly, the dialog sees every shorter prefix before the whole text, and
// the customer checked is where the last successful search left it. Typing "AB19" by code searches
// nothing at "A" and "AB", finds AB12 at "AB1", and stays there when "AB19" matches nobody.
TEST_P(Searching, MovesToTheFirstMatchOfTheWholeText) {
    const SearchCase& c = GetParam();
    SearchDialogFixture s;
    s.show();
    if (c.byName) {
        s.dialog->nameMode->setChecked(true);
    }
    s.search(QString::fromUtf8(c.typed));
    EXPECT_EQ(s.current(), c.foundCode);
    EXPECT_TRUE(s.reporter.reports.empty());
}

// The expected codes depend on the order and the spelling in kFiveCustomers. "COM" by name passes
// over C200, whose name is stored in small letters, and lands on C201. "AB" by code stays on A100,
// the first record, although AB12 would match, which shows that no search ran.
INSTANTIATE_TEST_SUITE_P(
    Cases, Searching,
    ::testing::Values(SearchCase{"CodeLettersAloneSearchNothing", false, "AB", "A100"},
                      SearchCase{"CodeDigitSearchesWithTheLetters", false, "AB1", "AB12"},
                      SearchCase{"CodeDigitsOnly", false, "50", "5005"},
                      SearchCase{"CodeIsAPrefixNotAnEqualValue", false, "C20", "C200"},
                      SearchCase{"CodeWithoutMatchStaysOnTheLastFound", false, "AB19", "AB12"},
                      SearchCase{"SmallLettersBecomeCapitals", false, "c201", "C201"},
                      SearchCase{"NameFindsCapitalsOnly", true, "COM", "C201"},
                      SearchCase{"NameTypedInSmallLettersIsSearchedInCapitals", true, "comercial",
                                 "C201"},
                      SearchCase{"NameWithoutMatchStaysOnTheLastFound", true, "BODEGAS", "AB12"},
                      SearchCase{"NameFromItsFirstLetter", true, "Z", "5005"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchDialogSearch, TypedTextIsHeldInCapitals) {
    SearchDialogFixture s;
    s.show();
    s.search(QString::fromUtf8("peña"));
    EXPECT_EQ(s.dialog->searchField->text(), QString::fromUtf8("PEÑA"));
}

TEST(SearchDialogSearch, EmptyingTheFieldLeavesTheRecordFound) {
    SearchDialogFixture s;
    s.show();
    s.search("C201");
    ASSERT_EQ(s.current(), "C201");
    // Selecting everything first makes the Backspace a single change straight to the empty text,
    // with no shorter prefix searched on the way.
    s.press(Qt::Key_A, Qt::ControlModifier);
    s.press(Qt::Key_Backspace);
    EXPECT_EQ(s.dialog->searchField->text(), "");
    EXPECT_EQ(s.current(), "C201");
}

// Deleting a character searches again from the start with the shorter text.
TEST(SearchDialogSearch, DeletingACharacterSearchesTheShorterText) {
    SearchDialogFixture s;
    s.show();
    s.search("C201");
    ASSERT_EQ(s.current(), "C201");
    // The text becomes "C20", which C201 matches as well. Moving back to C200, the earlier row,
    // proves that the search starts at the top and not at the current customer.
    s.press(Qt::Key_Backspace);
    EXPECT_EQ(s.current(), "C200");
}

TEST(SearchDialogSearch, SwitchingModeSearchesOnlyAtTheNextChange) {
    SearchDialogFixture s;
    s.show();
    s.search("5");
    ASSERT_EQ(s.current(), "5005");
    s.dialog->nameMode->click();
    EXPECT_EQ(s.current(), "5005");
    s.dialog->searchField->setFocus();
    // Puts the cursor after the "5", so that Backspace deletes it and leaves the field empty.
    s.press(Qt::Key_End);
    s.press(Qt::Key_Backspace);
    // By code a lone letter searches nothing and 5005 would stay current, so arriving at A100
    // (ACME DISTRIBUIDORA) shows that the name mode is now in force.
    s.type("A"); // "A" by name
    EXPECT_EQ(s.current(), "A100");
}

// A numeric code: two digits find their customer; a letter after them cannot be a number, and
// the failure is reported with the text kept and the customer still the one found.
TEST(SearchDialogSearch, LetterAfterDigitsOfANumericCodeIsAConversionFailure) {
    SearchDialogFixture s(R"([[12, "UNO"], [34, "DOS"], [7, "TRES"]])",
                          "CLIENTE N(6,0); NOMBRE C(40)");
    s.show();
    s.search("34");
    ASSERT_EQ(s.current(), "34");
    // Typing "34" passes through "3", which is no customer's code; that must count as an ordinary
    // miss and not as a failure to report.
    ASSERT_TRUE(s.reporter.reports.empty());
    s.type("a");
    // Comparing the whole list also checks that there was exactly one report. The message has a
    // capital A because the typed "a" is already converted when the search runs.
    EXPECT_EQ(s.reporter.reports,
              std::vector<std::string>{"EConvertError: '34A' is not a valid integer value"});
    EXPECT_EQ(s.dialog->searchField->text(), "34A");
    EXPECT_EQ(s.current(), "34");
    EXPECT_TRUE(s.dialog->isVisible());
}

TEST(SearchDialogSearch, MissingKeyFieldIsReported) {
    // The table opens without its CLIENTE field; the lack shows only when a search by code needs
    // it. The text typed is a digit because a letter alone would start no search.
    SearchDialogFixture s(R"([["UNO"]])", "NOMBRE C(40)");
    s.show();
    s.search("1");
    EXPECT_EQ(s.reporter.reports,
              std::vector<std::string>{"EDatabaseError: Table1: Field 'cliente' not found"});
    EXPECT_EQ(s.dialog->searchField->text(), "1");
}

TEST(SearchDialogSearch, FoundRecordIsTheGridsCurrentRow) {
    SearchDialogFixture s;
    s.show();
    s.search("C2");
    // Rows count from 0, so C200, the third customer, is row 2. "C" alone searches nothing; the
    // move happens at "C2".
    EXPECT_EQ(s.grid().currentIndex().row(), 2);
    EXPECT_EQ(s.grid().currentIndex().data().toString(), "C200");
}

// --- the modal run

struct ResultCase {
    const char* name;
    // Runs inside the modal loop, with the dialog active, and is expected to end it.
    std::function<void(SearchDialogFixture&)> act;
    int result;
};

TEST(SearchDialogModal, ResultsOfTheWaysToEndIt) {
    // Accepting gives 1 and closing gives 2. An act that fails to end the dialog yields the
    // fixture's 99 and so a plain mismatch. Keys go to whatever has the focus, which at a first
    // showing is the search field.
    const ResultCase cases[] = {
        {"AceptarClicked",
         [](SearchDialogFixture& s) { QTest::mouseClick(s.dialog->acceptButton, Qt::LeftButton); },
         1},
        {"EnterInTheSearchField", [](SearchDialogFixture& s) { s.press(Qt::Key_Return); }, 1},
        {"EnterOnAModeButton",
         [](SearchDialogFixture& s) {
             s.dialog->codeMode->setFocus();
             s.press(Qt::Key_Enter, Qt::KeypadModifier);
         },
         1},
        {"SpaceOnAceptar",
         [](SearchDialogFixture& s) {
             s.dialog->acceptButton->setFocus();
             s.press(Qt::Key_Space);
         },
         1},
        {"CloseBox", [](SearchDialogFixture& s) { s.dialog->close(); }, 2},
        {"AltF4", [](SearchDialogFixture& s) { s.press(Qt::Key_F4, Qt::AltModifier); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, since a dialog remembers its last focus and customer from
        // one showing to the next.
        SearchDialogFixture s;
        EXPECT_EQ(s.runModal([&] { c.act(s); }), c.result);
        EXPECT_FALSE(s.dialog->isVisible());
    }
}

// Escape anywhere, and Enter in the grid, leave the dialog open.
TEST(SearchDialogModal, EscapeAndEnterInTheGridDoNotEndIt) {
    SearchDialogFixture s;
    bool openAfterKeys = false;
    const int result = s.runModal([&] {
        s.press(Qt::Key_Escape); // search field
        s.dialog->acceptButton->setFocus();
        s.press(Qt::Key_Escape);
        s.focusGrid();
        s.press(Qt::Key_Return); // opens the cell editor
        s.press(Qt::Key_Return); // closes it
        s.press(Qt::Key_Escape);
        s.press(Qt::Key_Escape);
        // Has to be read before the close below, because the dialog is hidden by the time runModal
        // returns.
        openAfterKeys = s.dialog->isVisible();
        s.dialog->close();
    });
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(result, 2);
    // Opening and closing the cell editor without typing must not move to another customer.
    EXPECT_EQ(s.current(), "A100");
}

// A second showing: empty field, "Por código", the customer chosen last time, and the focus on
// the control that had it when the dialog closed.
TEST(SearchDialogModal, ReopeningStartsAfreshOnTheSameCustomer) {
    SearchDialogFixture s;
    QWidget* focusAtFirstShow = nullptr;
    ASSERT_EQ(s.runModal([&] {
        focusAtFirstShow = SearchDialogFixture::focused();
        s.dialog->nameMode->click();
        // Puts the focus back in the search field, then finds ZAPATA HNOS by name, customer 5005.
        // The click on "Aceptar" that follows leaves the focus on that button, which is what the
        // second showing must restore.
        s.search("ZAP");
        QTest::mouseClick(s.dialog->acceptButton, Qt::LeftButton);
    }),
              1);
    EXPECT_EQ(focusAtFirstShow, s.dialog->searchField);
    ASSERT_EQ(s.current(), "5005");

    QWidget* focusAtSecondShow = nullptr;
    // Starts as something other than empty, so the check below cannot pass unless the second
    // showing really read the field.
    QString textAtSecondShow = "?";
    bool byCode = false;
    EXPECT_EQ(s.runModal([&] {
        focusAtSecondShow = SearchDialogFixture::focused();
        textAtSecondShow = s.dialog->searchField->text();
        byCode = s.dialog->codeMode->isChecked() && !s.dialog->nameMode->isChecked();
        s.press(Qt::Key_Return); // accepts at once
    }),
              1);
    EXPECT_EQ(focusAtSecondShow, s.dialog->acceptButton);
    EXPECT_EQ(textAtSecondShow, "");
    EXPECT_TRUE(byCode);
    // Clearing the field and going back to "Por código" for the new showing must not move the
    // table off the customer chosen before.
    EXPECT_EQ(s.current(), "5005");
    EXPECT_EQ(s.current("nombre"), "ZAPATA HNOS");
}

TEST(SearchDialogModal, CentredTheFirstTimeThenKeptWhereItWas) {
    SearchDialogFixture s;
    QPoint first, second;
    s.runModal([&] {
        first = s.dialog->frameGeometry().topLeft();
        // For a window, move() places the frame's corner, the same point that frameGeometry()
        // reports, so the two positions can be compared directly.
        s.dialog->move(first + QPoint(-30, 25));
        s.dialog->close();
    });
    s.runModal([&] {
        second = s.dialog->frameGeometry().topLeft();
        s.dialog->close();
    });
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen->virtualGeometry().size();
    const QSize outer = s.dialog->frameGeometry().size();
    // Half the space left over on the whole virtual desktop, counted from the primary screen's
    // corner. With a desktop 1024 wide and a frame 432 wide, the left edge is at (1024 - 432) / 2
    // = 296.
    EXPECT_EQ(first,
              screen->geometry().topLeft() + QPoint((desktop.width() - outer.width()) / 2,
                                                    (desktop.height() - outer.height()) / 2));
    EXPECT_EQ(second, first + QPoint(-30, 25));
}

TEST(SearchDialogModal, ClosingKeepsTheCustomerWhereTheOperatorLeftIt) {
    SearchDialogFixture s;
    EXPECT_EQ(s.runModal([&] {
        s.search("C201");
        s.dialog->close();
    }),
              2);
    // Closing with result 2 does not take the table back to the customer it stood on before the
    // search.
    EXPECT_EQ(s.current(), "C201");
}

// The customer file is shared: a customer that another program added while the dialog was
// hidden is in the grid at the next showing, and the dialog still stands on the same customer.
TEST(SearchDialogModal, ShowingTakesInCustomersOtherProgramsAdded) {
    SearchDialogFixture s;
    // Stands on the second customer, so that a refresh which fell back to the first row would be
    // noticed.
    s.table().moveTo(1);
    ASSERT_EQ(s.current(), "AB12");
    testing::customersDbf({"append", s.path().string(), testing::kCustomerSpec,
                           R"(["9001", "NUEVO CLIENTE", "Calle 9", "Sur", "Celaya", "38000"])"});

    int rowsShown = 0;
    EXPECT_EQ(s.runModal([&] {
        // Counted while the dialog is up, because it is the showing that must take in the appended
        // record: five customers from the fixture and one more make 6.
        rowsShown = s.dialog->gridModel->rowCount();
        s.press(Qt::Key_Return);
    }),
              1);
    EXPECT_EQ(rowsShown, 6);
    EXPECT_EQ(s.current(), "AB12");
}

} // namespace
} // namespace marbete
