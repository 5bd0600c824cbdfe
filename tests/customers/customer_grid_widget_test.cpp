// The search dialog's grid over the customer table: columns, the row cursor, every key of the
// grid, when its changes reach the file (read back with python3-dbf), and what a big table costs.

#include "search_dialog_fixture.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "customers/cell_text.h"
#include "customers/found_row_placement.h"
#include "dbase/table.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include <cstdio>

namespace marbete {
namespace {

using testing::DumpedRecord;
using testing::SearchDialogFixture;

// The dumped record of file row `n` (python3-dbf's view): flag, code, name, ...
DumpedRecord record(const SearchDialogFixture& s, std::size_t n) {
    // The file is dumped afresh on each call, so this shows what has reached the disk and not what
    // the table still holds as pending. A row past the end gives an empty record; callers that
    // index a field at once rely on row n being there.
    const auto records = s.file();
    return n < records.size() ? records[n] : DumpedRecord{};
}

// Builds the JSON text of thirty records, K00 to K29, so that a record's number is also its grid
// row. The six values per record match the fixture's default fields: code, name and four left
// blank.
std::string thirtyCustomers() {
    std::string records = "[";
    for (int n = 0; n < 30; ++n) {
        // The longest record, with its leading comma, takes 39 characters and the terminator, so
        // 96 leaves room. Longer values in the format need this checked again, since snprintf
        // would cut the text and leave broken JSON.
        char one[96];
        std::snprintf(one, sizeof one, R"(%s["K%02d", "CLIENTE %02d", "", "", "", ""])",
                      n ? ", " : "", n, n);
        records += one;
    }
    return records + "]";
}

// The expected top is found − (visible − 1) / 2, held between 0 and rows − visible. For 50 with 5
// or 6 visible rows that is 50 − 2 = 48; for 98 it would be 96, but 100 − 5 = 95 is the last top
// that fills the view. The counts are unsigned, so found 1 must give 0 and not wrap round at 1 −
// 2.
TEST(FoundRowPlacement, MiddleRowWhereTheTableAllows) {
    const struct {
        const char* name;
        std::size_t found, visible, rows, top;
    } cases[] = {
        {"middle of a long table", 50, 5, 100, 48},
        {"even number of rows puts it above the middle", 50, 6, 100, 48},
        {"near the start it stands higher", 1, 5, 100, 0},
        {"first record", 0, 5, 100, 0},
        {"near the end the view stays full", 98, 5, 100, 95},
        {"last record", 99, 5, 100, 95},
        {"table shorter than the view", 2, 5, 3, 0},
        {"one visible row", 7, 1, 100, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(topRowShowingFound(c.found, c.visible, c.rows), c.top) << c.name;
    }
}

// What typing into a cell gives its field, under the program's format settings.
TEST(GridCellText, TypedTextBecomesTheFieldsValue) {
    FormatSettings settings;
    settings.shortDateFormat = "dd/MM/yyyy";
    settings.dateSeparator = '/';
    // The decimals decide what an N field yields: with the default 0 the cases below expect a
    // std::int64_t, with 2 a double.
    const auto field = [](char type, int length, int decimals = 0) {
        dbase::Field f;
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        f.name = "CAMPO";
        return f;
    };
    const struct {
        const char* name;
        dbase::Field field;
        const char* text;
        // The value's type is checked along with its content. Currency counts ten-thousandths, so
        // 1.23456 becomes 12345.6 of them and is rounded to 12346.
        FieldValue value;
    } values[] = {
        {"text as typed, blanks kept", field('C', 10), " ab ", std::string(" ab ")},
        {"empty text", field('C', 10), "", std::string()},
        {"whole number", field('N', 6), " -42", std::int64_t{-42}},
        {"blank number is no value", field('N', 6), "  ", NoValue{}},
        {"decimal number", field('N', 9, 2), "12.5", 12.5},
        {"currency keeps four places", field('Y', 8), "1.23456", Currency{12346}},
        {"logical true", field('L', 1), "t", true},
        {"logical false word", field('L', 1), "False", false},
        {"date day first", field('D', 8), "05/06/1987", Date{1987, 6, 5}},
        {"two-digit year", field('D', 8), "1/2/03", Date{2003, 2, 1}},
        {"leap day", field('D', 8), "29/02/2024", Date{2024, 2, 29}},
    };
    for (const auto& c : values) {
        // These texts are plain ASCII, the same bytes in UTF-8 and code page 1252, so they go in
        // without conversion.
        EXPECT_EQ(cellTextToValue(c.field, c.text, settings), c.value) << c.name;
    }

    // The two refused dates fail differently: 30/02/2024 has the right shape but names no day of
    // the calendar, while 05/1987 lacks a part.
    const struct {
        const char* name;
        dbase::Field field;
        const char* text;
        const char* message;
    } refused[] = {
        {"letters in a whole number", field('N', 6), "4x", "'4x' is not a valid integer value"},
        {"two points", field('N', 9, 2), "1.2.3", "'1.2.3' is not a valid floating point value"},
        {"no logical word", field('L', 1), "quizá", "'quizá' is not a valid boolean value"},
        {"no such day", field('D', 8), "30/02/2024", "'30/02/2024' is not a valid date"},
        {"not three parts", field('D', 8), "05/1987", "'05/1987' is not a valid date"},
    };
    for (const auto& c : refused) {
        try {
            // The cell text is expected in code page 1252, and the "á" of "quizá" is two bytes in
            // this UTF-8 source but one there. Without the conversion the message would quote
            // other characters.
            cellTextToValue(c.field, cp1252::fromUtf8(c.text), settings);
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the remaining cases.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EConvertError& e) {
            // The expected message is a UTF-8 literal, so the error must hand its text back in
            // UTF-8 although the input was given in code page 1252.
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
}

TEST(GridCellText, DecimalCommaOfTheSettingsIsRead) {
    FormatSettings settings;
    settings.decimalSeparator = ',';
    dbase::Field price;
    price.type = 'N';
    price.length = 9;
    price.decimals = 2;
    EXPECT_EQ(cellTextToValue(price, "12,5", settings), FieldValue(12.5));
    // The settings' separator replaces the point and does not join it: once the comma is set,
    // "12.5" is refused instead of being read as 12.5 or 125.
    EXPECT_THROW(cellTextToValue(price, "12.5", settings), EConvertError);
}

// --- columns

TEST(GridColumns, FoundByNameWithTheTablesSpellingAndWidth) {
    // The code field is only three characters wide so that its title is wider than its contents,
    // which lets the two columns show both ways of choosing a width.
    SearchDialogFixture s(R"([["A1", "UNO"]])", "CLIENTE C(3); NOMBRE C(40)");
    // Spell the code field in small letters in the file, as some programs write it.
    std::string bytes = dbase::testing::readBytes(s.path());
    // A dbf header takes 32 bytes and the first field descriptor follows, beginning with the
    // field's name. The check stops the test before it patches the wrong bytes, and the new
    // spelling has the same seven letters, so nothing after it moves.
    ASSERT_EQ(bytes.substr(32, 7), "CLIENTE");
    bytes.replace(32, 7, "Cliente");
    dbase::testing::writeBytes(s.path(), bytes);
    // The fixture already opened the table when it was built; the patched header is seen only
    // after opening it again.
    s.open();

    const QHeaderView& titles = *s.grid().horizontalHeader();
    const QFontMetrics metrics(s.grid().font());
    // The width of "0" is the unit for a column: a C(40) field takes 40 of them and 4 pixels more.
    // Measuring with the grid's own font keeps the expectation true under whatever font the
    // machine has.
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(titles.model()->headerData(0, Qt::Horizontal).toString(), "Cliente");
    EXPECT_EQ(titles.model()->headerData(1, Qt::Horizontal).toString(), "NOMBRE");
    // Three characters are narrower than the title "Cliente": the title decides.
    EXPECT_EQ(titles.sectionSize(0), metrics.horizontalAdvance("Cliente") + 4);
    EXPECT_EQ(titles.sectionSize(1), 40 * zero + 4);
    EXPECT_EQ(s.grid().model()->index(0, 0).data().toString(), "A1");
    EXPECT_TRUE(titles.sectionsMovable());
    EXPECT_EQ(titles.sectionResizeMode(0), QHeaderView::Interactive);
}

TEST(GridColumns, MissingFieldGivesAnEmptyColumnUnderItsOwnName) {
    SearchDialogFixture s(R"([["UNO", "72000"]])", "NOMBRE C(40); CODPOS C(5)");
    const QAbstractItemModel& model = *s.grid().model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "CLIENTE");
    EXPECT_EQ(model.index(0, 0).data().toString(), "");
    // The column stays in its place although the table has no such field, so NOMBRE keeps column
    // 1. It must not be editable, as there is no field to take what is typed.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.index(0, 1).data().toString(), "UNO");
}

// The operator's column widths and order stay while records come and go.
TEST(GridColumns, WidthsAndOrderOutliveNewAndDeletedRecords) {
    SearchDialogFixture s;
    s.show();
    QHeaderView& titles = *s.grid().horizontalHeader();
    // moveSection takes visual positions, so the name column now stands first. resizeSection takes
    // a logical index, so the 90 pixels go to the code column although it now stands second.
    titles.moveSection(1, 0);
    titles.resizeSection(0, 90);
    s.focusGrid();
    // Row insertion and removal are both tried: Insert with Escape adds a row and takes it away
    // again, and the confirmed deletion below removes a real one, leaving 4 of the 5.
    s.press(Qt::Key_Insert);
    s.press(Qt::Key_Escape);
    s.confirmation.answers = {true};
    s.press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.grid().model()->rowCount(), 4);
    // logicalIndex turns the visual position 0 into the column shown there, the name, which proves
    // that the order survived.
    EXPECT_EQ(titles.logicalIndex(0), 1);
    EXPECT_EQ(titles.sectionSize(0), 90);
    // The code column now stands last: Tab from it goes on to the next row's name.
    s.press(Qt::Key_Tab);
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
}

// --- the row cursor

TEST(GridCursor, KeysMoveTheTablesCurrentRecord) {
    // The modifiers default to none, so a plain key can be written as {Qt::Key_Down} in the cases.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const struct {
        const char* name;
        std::vector<Key> keys;
        // The expected row is a function of the visible row count because that depends on font and
        // window size. With 10 visible rows, page down ends on row 10, ctrl down on row 9, and
        // ctrl up after ctrl end on row 30 − 10 = 20. "Page down then up" needs two pages to fit:
        // 2n must not pass row 29, or the second page would stop short.
        std::function<int(int visible)> row;
        int column;
    } cases[] = {
        {"down twice", {{Qt::Key_Down}, {Qt::Key_Down}}, [](int) { return 2; }, 0},
        {"up from the second", {{Qt::Key_Down}, {Qt::Key_Up}}, [](int) { return 0; }, 0},
        {"up on the first stays", {{Qt::Key_Up}}, [](int) { return 0; }, 0},
        {"ctrl end", {{Qt::Key_End, Qt::ControlModifier}}, [](int) { return 29; }, 0},
        {"ctrl home",
         {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier}},
         [](int) { return 0; },
         0},
        {"page down", {{Qt::Key_PageDown}}, [](int n) { return n; }, 0},
        {"page down then up",
         {{Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageUp}},
         [](int n) { return n; },
         0},
        {"ctrl down: last visible row",
         {{Qt::Key_Down, Qt::ControlModifier}},
         [](int n) { return n - 1; },
         0},
        {"ctrl page down: last visible row",
         {{Qt::Key_PageDown, Qt::ControlModifier}},
         [](int n) { return n - 1; },
         0},
        {"ctrl up: first visible row",
         {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, Qt::ControlModifier}},
         [](int n) { return 30 - n; },
         0},
        {"right", {{Qt::Key_Right}}, [](int) { return 0; }, 1},
        {"right at the last column stays",
         {{Qt::Key_Right}, {Qt::Key_Right}},
         [](int) { return 0; },
         1},
        {"end then home", {{Qt::Key_End}, {Qt::Key_Home}}, [](int) { return 0; }, 0},
        {"tab wraps to the next row", {{Qt::Key_Tab}, {Qt::Key_Tab}}, [](int) { return 1; }, 0},
        {"shift tab wraps to the previous row",
         {{Qt::Key_Down}, {Qt::Key_Backtab, Qt::ShiftModifier}},
         [](int) { return 0; },
         1},
        {"shift tab on the first cell stays",
         {{Qt::Key_Backtab, Qt::ShiftModifier}},
         [](int) { return 0; },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for every case puts the cursor back on row 0, column 0, where the expected
        // rows and columns are counted from.
        SearchDialogFixture s(thirtyCustomers());
        s.show();
        s.focusGrid();
        const int visible = s.grid().visibleRowCount();
        // In a one-row grid Ctrl+Down would end on row 0, just as if the key had done nothing. The
        // minimum keeps the cases about visible rows telling.
        ASSERT_GE(visible, 3);
        for (const Key& k : c.keys) {
            s.press(k.key, k.modifiers);
        }
        EXPECT_EQ(s.row(), c.row(visible));
        // The grid's current index and the table's current record are kept apart, and every
        // movement has to leave them in agreement.
        EXPECT_EQ(s.grid().currentIndex().row(), s.row());
        EXPECT_EQ(s.column(), c.column);
        EXPECT_EQ(SearchDialogFixture::focused(), &s.grid());
        // Moving about must not begin a change, otherwise leaving a row would write a record
        // nobody edited.
        EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
        EXPECT_TRUE(s.reporter.reports.empty());
    }
}

// Records coming and going leave the rows in view where they stand.
TEST(GridCursor, NewAndAbandonedRecordsKeepTheRowsInView) {
    SearchDialogFixture s(thirtyCustomers());
    s.show();
    s.focusGrid();
    s.press(Qt::Key_PageDown);
    s.press(Qt::Key_PageDown);
    s.press(Qt::Key_Down);
    const int top = s.grid().topRow();
    // An unchanged top proves something only in a scrolled view with the cursor below its first
    // row, so both are required before the record is inserted.
    ASSERT_GT(top, 0);
    ASSERT_GT(s.row(), top);
    s.press(Qt::Key_Insert);
    EXPECT_EQ(s.grid().topRow(), top);
    s.press(Qt::Key_Escape);
    EXPECT_EQ(s.grid().topRow(), top);
}

TEST(GridCursor, ClickOnACellOrTheIndicatorMakesItsRecordCurrent) {
    SearchDialogFixture s;
    s.show();
    s.clickCell(3, 1);
    EXPECT_EQ(s.row(), 3);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(s.current(), "C201");
    EXPECT_EQ(SearchDialogFixture::focused(), &s.grid());

    QHeaderView& indicator = *s.grid().verticalHeader();
    // Mouse events of a header go to its viewport. The point lies 3 pixels below the upper edge of
    // row 1's section, inside the row and clear of the border to row 0.
    QTest::mouseClick(indicator.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(indicator.width() / 2, indicator.sectionViewportPosition(1) + 3));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.mark(1), RowIndicator::Current);
    // The mark must move with the cursor: row 3, current after the first click, loses it.
    EXPECT_EQ(s.mark(3), RowIndicator::None);
}

// --- editing and when it reaches the file

// After "NUEVO" was typed into the first customer's name and taken into the record with Enter.
TEST(GridEditing, ChangeIsWrittenWhenTheCursorLeavesOrTheNextSearchRuns) {
    const struct {
        const char* name;
        std::function<void(SearchDialogFixture&)> then;
        // Tells whether the file holds the new name after the step. A search that runs writes the
        // pending record first, even if it finds nothing, while "X" without a digit starts no
        // search and so writes nothing. Accepting the dialog leaves the change pending.
        bool written;
    } cases[] = {
        {"nothing else", [](SearchDialogFixture&) {}, false},
        {"down", [](SearchDialogFixture& s) { s.press(Qt::Key_Down); }, true},
        {"click on another row", [](SearchDialogFixture& s) { s.clickCell(2, 0); }, true},
        {"another cell of the same record", [](SearchDialogFixture& s) { s.press(Qt::Key_Left); },
         false},
        {"focus to the search field",
         [](SearchDialogFixture& s) { s.dialog->searchField->setFocus(); }, false},
        {"a search", [](SearchDialogFixture& s) { s.search("C2"); }, true},
        {"a search that finds nothing", [](SearchDialogFixture& s) { s.search("X9"); }, true},
        {"a search text without a digit", [](SearchDialogFixture& s) { s.search("X"); }, false},
        {"accepting the dialog",
         [](SearchDialogFixture& s) { QTest::mouseClick(s.dialog->acceptButton, Qt::LeftButton); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchDialogFixture s;
        s.show();
        s.focusGrid();
        s.press(Qt::Key_Right);
        // Typing on a closed cell opens it and replaces its text, so the name becomes "nuevo" and
        // not an addition to the old one. F2 is the way to keep the text.
        s.type("nuevo");
        EXPECT_EQ(s.mark(0), RowIndicator::Editing);
        s.press(Qt::Key_Return);
        EXPECT_FALSE(s.grid().isEditing());
        // Enter in a cell takes the text into the record and must not go on to press a button of
        // the dialog. This is checked before the step runs, because accepting is one of the steps.
        EXPECT_TRUE(s.dialog->isVisible());
        c.then(s);
        // The file is read from outside the table, so a change that is merely pending still shows
        // the old name here.
        EXPECT_EQ(record(s, 0)[2], c.written ? "nuevo" : "ACME DISTRIBUIDORA");
        EXPECT_EQ(s.table().state(),
                  c.written ? CustomerTable::State::Browse : CustomerTable::State::Edit);
        // Read back as edited, written or not.
        if (s.table().currentRow() == 0u) {
            EXPECT_EQ(s.current("nombre"), "nuevo");
        }
        EXPECT_EQ(s.grid().model()->index(0, 1).data().toString(), "nuevo");
        EXPECT_TRUE(s.reporter.reports.empty());
    }
}

// Text still open in a cell is what the record holds once the focus leaves the grid.
TEST(GridEditing, LeavingTheGridTakesTheCellsTextIntoTheRecord) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    s.press(Qt::Key_F2);
    ASSERT_TRUE(s.grid().isEditing());
    // F2 opens the cell with its text kept, and End puts the caret behind it, so typing 9 turns
    // A100 into A1009.
    s.press(Qt::Key_End);
    s.type("9");
    s.dialog->searchField->setFocus();
    EXPECT_FALSE(s.grid().isEditing());
    EXPECT_EQ(s.current(), "A1009");
    EXPECT_EQ(record(s, 0)[1], "A100");
    // The search writes the pending record before it moves: A1009 reaches the file and the cursor
    // then stands on 5005. The other order would leave the edited row first and lose sight of
    // which record was pending.
    s.search("5");
    EXPECT_EQ(record(s, 0)[1], "A1009");
    EXPECT_EQ(s.current(), "5005");
}

TEST(GridEditing, EscapeUndoesTheCellThenAbandonsTheRecord) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    s.type("X1"); // the code
    // Tab takes X1 into the record and opens the way to the name. That is why the first Escape,
    // which closes the name's cell, cannot undo the code, and a second one is needed to drop the
    // whole record.
    s.press(Qt::Key_Tab);
    s.type("OTRO"); // the name, still in its cell
    s.press(Qt::Key_Escape);
    EXPECT_FALSE(s.grid().isEditing());
    EXPECT_EQ(s.table().state(), CustomerTable::State::Edit);
    EXPECT_EQ(s.current(), "X1");
    EXPECT_EQ(s.current("nombre"), "ACME DISTRIBUIDORA");
    s.press(Qt::Key_Escape);
    EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
    EXPECT_EQ(s.current(), "A100");
    EXPECT_EQ(s.mark(0), RowIndicator::Current);
    // Leaving the row is what would write a pending change, so the unchanged file shows that the
    // second Escape left nothing behind.
    s.press(Qt::Key_Down);
    EXPECT_EQ(record(s, 0)[1], "A100");
}

TEST(GridEditing, InsertedRecordIsWrittenAtTheEndOfTheFile) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Insert);
    // The new record takes the cursor's place and pushes AB12 from row 1 to row 2. That place
    // lasts only until it is written: the file appends it, and the grid then shows it in row 5
    // too.
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.mark(1), RowIndicator::Inserting);
    EXPECT_EQ(s.grid().model()->rowCount(), 6);
    EXPECT_EQ(s.grid().model()->index(2, 0).data().toString(), "AB12");
    s.type("N1");
    s.press(Qt::Key_Tab);
    s.type("NUEVO CLIENTE");
    s.press(Qt::Key_Up);
    const auto records = s.file();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5], (DumpedRecord{"-", "N1", "NUEVO CLIENTE", "", "", "", ""}));
    EXPECT_EQ(s.row(), 0);
    EXPECT_EQ(s.grid().model()->index(5, 0).data().toString(), "N1");
}

TEST(GridEditing, DownOnTheLastRecordAppendsOnceAndLeavingDropsItUnchanged) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    // Ctrl+End stands on row 4, the last of the five, so Down begins a new record in row 5.
    s.press(Qt::Key_End, Qt::ControlModifier);
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.table().state(), CustomerTable::State::Insert);
    EXPECT_EQ(s.row(), 5);
    s.press(Qt::Key_Down); // an untouched new record gets no second one
    EXPECT_EQ(s.grid().model()->rowCount(), 6);
    EXPECT_EQ(s.row(), 5);
    s.dialog->searchField->setFocus();
    EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
    EXPECT_EQ(s.grid().model()->rowCount(), 5);
    // Dropping the new record gives the cursor back to the last real one, and the file still has
    // its five records.
    EXPECT_EQ(s.current(), "5005");
    EXPECT_EQ(s.file().size(), 5u);
}

TEST(GridEditing, TabInTheLastCellAppendsAndATypedNewRecordIsKept) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    s.press(Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End chooses the last row and End the last column. From any other cell Tab would move on
    // without starting a record.
    s.press(Qt::Key_End);
    s.press(Qt::Key_Tab);
    EXPECT_EQ(s.table().state(), CustomerTable::State::Insert);
    EXPECT_EQ(s.row(), 5);
    EXPECT_EQ(s.column(), 0);
    s.type("Z9");
    s.press(Qt::Key_Down); // written, and another new record follows
    EXPECT_EQ(s.row(), 6);
    EXPECT_EQ(s.table().state(), CustomerTable::State::Insert);
    // Down wrote Z9 as the sixth record and began a seventh that nobody touched. Leaving the grid
    // drops that one, so file and grid both end with six.
    s.dialog->searchField->setFocus();
    const auto records = s.file();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5][1], "Z9");
    EXPECT_EQ(s.grid().model()->rowCount(), 6);
}

TEST(GridEditing, TypingIntoAnEmptyTableStartsItsFirstRecord) {
    SearchDialogFixture s("[]");
    s.show();
    s.focusGrid();
    s.type("E1");
    EXPECT_EQ(s.table().state(), CustomerTable::State::Insert);
    s.search("E"); // by code without a digit: no search, nothing written
    EXPECT_TRUE(s.file().empty());
    // The text has a digit, so this search does run and writes the pending first record before
    // looking for anything.
    s.search("1");
    ASSERT_EQ(s.file().size(), 1u);
    EXPECT_EQ(s.file()[0][1], "E1");
}

TEST(GridEditing, CtrlDeleteAsksFirst) {
    SearchDialogFixture s;
    s.show();
    s.focusGrid();
    // The answers are used in the order asked: the first question is declined and must change
    // nothing, the second is accepted.
    s.confirmation.answers = {false, true};
    s.press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.confirmation.asked, 1);
    EXPECT_EQ(s.current(), "A100");
    EXPECT_EQ(record(s, 0)[0], "-");
    s.press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.confirmation.asked, 2);
    // Deleting marks the record with the dbf flag "*" and leaves it in the file, which is why it
    // can still be read as file row 0 while the grid goes from 5 rows to 4.
    EXPECT_EQ(record(s, 0)[0], "*");
    EXPECT_EQ(s.current(), "AB12");
    EXPECT_EQ(s.grid().model()->rowCount(), 4);
    s.press(Qt::Key_Delete); // without Ctrl: nothing
    EXPECT_EQ(s.confirmation.asked, 2);
}

TEST(GridEditing, DeleteBoxAsksConfirmDeleteRecord) {
    DeleteConfirmationBox box;
    QString title, text;
    QStringList buttons;
    // confirmDelete does not return until the box is closed, so the inspection has to be queued
    // beforehand. The zero timer fires inside the box's own event loop, while the variables
    // captured by reference are still alive.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        title = shown->windowTitle();
        text = shown->text();
        for (QAbstractButton* b : shown->buttons()) {
            buttons << b->text();
        }
        // The button is clicked in a second loop, after the texts have been collected, because the
        // click closes the box.
        for (QAbstractButton* b : shown->buttons()) {
            if (b->text() == "OK") {
                b->click();
            }
        }
    });
    EXPECT_TRUE(box.confirmDelete(nullptr));
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(text, "Delete record?");
    // Sorting frees the comparison from the order in which the box lists its buttons, which is not
    // what is tested.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "OK"}));
}

// A number field refuses a text that is no number: the message is shown, the cell keeps the text
// for mending and the cursor stays.
TEST(GridEditing, TextThatIsNoNumberIsRefusedAndKept) {
    SearchDialogFixture s(R"([[12, "UNO"], [34, "DOS"]])", "CLIENTE N(6,0); NOMBRE C(40)");
    s.show();
    s.focusGrid();
    s.type("5x");
    // Leaving the row first has to turn the open cell's text into a number. As that fails, the
    // move is given up, and the text stays in the open cell.
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.reporter.reports,
              std::vector<std::string>{"EConvertError: '5x' is not a valid integer value"});
    ASSERT_TRUE(s.grid().isEditing());
    EXPECT_EQ(s.grid().cellEditor()->text(), "5x");
    EXPECT_EQ(s.row(), 0);
    // Taking off the "x" leaves "5", so the same Down now converts the text, writes the record and
    // moves on.
    s.press(Qt::Key_Backspace);
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(record(s, 0)[1], "5");
}

// A table whose production index cannot be read is never written; the first letter typed is
// refused with the engine's message, before anything is pending, so that moving on shows no box.
TEST(GridEditing, RefusedWriteShowsTheEnginesMessage) {
    SearchDialogFixture s;
    // An index file of 512 zero bytes stands beside the table before it is opened again, so that
    // the opened table has it to deal with. The message is expected to quote the file's name in
    // the small letters used here.
    dbase::testing::writeBytes(s.dir / "clientes.cdx", std::string(512, '\0'));
    s.open();
    const std::string before = dbase::testing::readBytes(s.path());
    s.show();
    s.focusGrid();
    s.press(Qt::Key_Right);
    s.type("X");
    ASSERT_EQ(s.reporter.reports.size(), 1u);
    EXPECT_TRUE(s.reporter.reports[0].starts_with("EDBEngineError: ")) << s.reporter.reports[0];
    EXPECT_NE(s.reporter.reports[0].find("clientes.cdx"), std::string::npos);
    EXPECT_FALSE(s.grid().isEditing());
    EXPECT_EQ(s.table().state(), CustomerTable::State::Browse);
    // With nothing pending, moving on has nothing to write, so the cursor moves and the one report
    // stays the only one.
    s.press(Qt::Key_Down);
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.reporter.reports.size(), 1u);
    EXPECT_EQ(dbase::testing::readBytes(s.path()), before);
}

// --- a big table

class BigTable : public ::testing::Test {
protected:
    static constexpr int kRecords = 100000;

    void SetUp() override {
        int next = 0;
        // The callback fills one record per call until it returns false, so the table is never
        // held in memory as a whole. Codes run from C000000 to C099999 in file order, which makes
        // the number in a code also its row: C090000 is row 90000.
        dbase::Table::create(dir.path() / "CLIENTES.dbf",
                             {{"CLIENTE", 'C', 10}, {"NOMBRE", 'C', 40}}, {},
                             [&](std::vector<dbase::Value>& record) {
                                 if (next == kRecords) {
                                     return false;
                                 }
                                 char code[16];
                                 std::snprintf(code, sizeof code, "C%06d", next++);
                                 record = {std::string(code), std::string("CLIENTE ") + code};
                                 return true;
                             });
    }

    testing::ScratchDir dir;
    testing::RecordingReporter reporter;
};

// Showing, searching and jumping read only the rows the grid shows, not the table.
TEST_F(BigTable, ReadsOnlyTheRowsItShows) {
    SearchDialog dialog(dir.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QApplication::processEvents();
    const int visible = dialog.grid->visibleRowCount();
    const std::uint64_t shownAtStart = dialog.table.decodedValues();
    // A count above 0 shows that the counter works at all; without it the upper limits could pass
    // on a counter that never moves. The table holds 200,000 values, so fewer than 100 means that
    // just the rows in view were read.
    EXPECT_GT(shownAtStart, 0u);
    EXPECT_LT(shownAtStart, 100u);

    const struct {
        const char* search;
        int found;
        // The middle placement again: with 11 visible rows, C090000 gives 90000 − 5 = 89995.
        // C000001 is too near the start and C099999 too near the end to stand in the middle. C05
        // is a prefix whose first match is C050000.
        int top;
    } searches[] = {
        {"C090000", 90000, 90000 - (visible - 1) / 2},
        {"C000001", 1, 0},
        {"C099999", 99999, kRecords - visible},
        {"C05", 50000, 50000 - (visible - 1) / 2},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.search);
        const std::uint64_t before = dialog.table.decodedValues();
        dialog.searchField->setText(s.search);
        QApplication::processEvents();
        // Painting at once makes the grid fetch the rows it now shows, so their cost falls within
        // the count checked below.
        dialog.grid->repaint();
        EXPECT_EQ(dialog.table.currentRow(), static_cast<std::size_t>(s.found));
        EXPECT_EQ(dialog.grid->topRow(), s.top);
        EXPECT_LT(dialog.table.decodedValues() - before, 200u);
        // Clearing comes after the count has been checked, and the next round takes a new starting
        // value, so it is not charged to a search.
        dialog.searchField->clear();
    }

    // The counter runs on through the dialog's life, so the cost of the key presses is the
    // difference from this value.
    const std::uint64_t before = dialog.table.decodedValues();
    dialog.grid->setFocus();
    for (const auto key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down}) {
        QTest::keyClick(dialog.grid, key);
    }
    QTest::keyClick(dialog.grid, Qt::Key_End, Qt::ControlModifier);
    dialog.grid->repaint();
    EXPECT_EQ(dialog.table.currentRow(), static_cast<std::size_t>(kRecords - 1));
    EXPECT_LT(dialog.table.decodedValues() - before, 400u);
    EXPECT_TRUE(reporter.reports.empty());
}

// --- the look

TEST(GridLook, BackgroundBehindLabelsOnlyAndTheCurrentRecordsMark) {
    SearchDialogFixture s;
    s.show();
    s.search("AB1");
    QApplication::processEvents();
    const QImage image = s.dialog->grab().toImage();
    // Saves the picture for a person to look at when the variable is set; the checks do not depend
    // on it.
    if (const char* out = std::getenv("MARBETE_SCREENSHOT")) {
        image.save(QString::fromLocal8Bit(out));
    }
    // The points are fixed positions in the dialog's picture, so moving or resizing its controls
    // means choosing them anew.
    EXPECT_EQ(image.pixelColor(4, 4), QColor(75, 175, 180));     // behind the controls
    EXPECT_EQ(image.pixelColor(60, 60), QColor(75, 175, 180));   // among the mode buttons
    EXPECT_NE(image.pixelColor(300, 26), QColor(75, 175, 180));  // inside the search field
    EXPECT_NE(image.pixelColor(400, 150), QColor(75, 175, 180)); // the grid's empty part
    EXPECT_EQ(s.mark(1), RowIndicator::Current);

    // The mark is drawn in the current row's indicator cell and in no other.
    const QHeaderView& indicator = *s.grid().verticalHeader();
    const QImage marks = const_cast<QHeaderView&>(indicator).viewport()->grab().toImage();
    // Counts the pixels darker than lightness 60 within one row's section. The picture is of the
    // viewport, so section positions serve as its y coordinates. The limit must stay below the
    // lightness of the cell's background and lines, since rows without a mark are expected to
    // count 0.
    const auto darkPixels = [&](int row) {
        int dark = 0;
        const int top = indicator.sectionViewportPosition(row);
        for (int y = top; y < top + indicator.sectionSize(row); ++y) {
            for (int x = 0; x < marks.width(); ++x) {
                dark += marks.pixelColor(x, y).lightness() < 60 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_GT(darkPixels(1), 5);
    EXPECT_EQ(darkPixels(0), 0);
    EXPECT_EQ(darkPixels(2), 0);
}

// The operator corrects a name in the grid while another program changes the shared file: the
// correction lands on that customer, wherever a pack or a replacement moved it, or, when another
// program deleted the customer, one box names it and the grid shows the file as it now stands;
// moving on brings no other.
TEST(GridEditing, CorrectionWhileAnotherProgramChangesTheFile) {
    const char* const customers = R"([["1001", "ANA"], ["1002", "BERTA"], ["1003", "CARLOS"],
                                      ["1004", "DIEGO"], ["1005", "ELENA"], ["1006", "FELIPE"]])";
    const struct {
        const char* name;
        // Record numbers here count from 1 and include deleted records, so 2 is BERTA and 5 is
        // ELENA.
        std::vector<std::string> otherProgram; // after the table's path
        bool lands;
        std::vector<std::string> namesAfter; // the visible records, by python3-dbf
    } scenes[] = {
        {"deletes an earlier customer",
         {"delete", "2"},
         true,
         {"ANA", "DIEGO", "ELENA CORREGIDA", "FELIPE"}},
        {"deletes that customer", {"delete", "5"}, false, {"ANA", "BERTA", "DIEGO", "FELIPE"}},
        {"packs the file", {"pack"}, true, {"ANA", "BERTA", "DIEGO", "ELENA CORREGIDA", "FELIPE"}},
        {"replaces the file",
         {"replace"},
         true,
         {"ANA", "BERTA", "DIEGO", "ELENA CORREGIDA", "FELIPE"}},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        marbete::testing::SearchDialogFixture s(customers, "CLIENTE C(10); NOMBRE C(40)");
        // With CARLOS deleted beforehand, packing moves ELENA from record 5 to record 4. A
        // correction written by the old record number would then land on FELIPE.
        marbete::testing::customersDbf(
            {"delete", s.path().string(), "3"}); // a deleted record already
        s.open();
        s.show();
        s.search("1005");
        ASSERT_EQ(s.current("nombre"), "ELENA");
        s.focusGrid();
        s.press(Qt::Key_Right);
        s.press(Qt::Key_F2);
        s.press(Qt::Key_End);
        s.type(" CORREGIDA");
        std::vector<std::string> args = scene.otherProgram;
        // The path goes in right after the command: {"delete", "2"} becomes delete, path, 2, and
        // {"pack"} becomes pack, path. Every scene must therefore name a command first.
        args.insert(args.begin() + 1, s.path().string());
        marbete::testing::customersDbf(args);

        // The correction is still in the open cell when the other program has finished, so this
        // move is the first attempt to write it to the changed file.
        s.press(Qt::Key_Down);
        QTest::qWait(50);
        // Moving up and down again gives a change left pending by mistake the chance to fail a
        // second time, which the report count below would show.
        s.press(Qt::Key_Up);
        s.press(Qt::Key_Down);
        QTest::qWait(50);

        if (scene.lands) {
            EXPECT_TRUE(s.reporter.reports.empty());
        } else {
            ASSERT_EQ(s.reporter.reports.size(), 1u);
            EXPECT_NE(s.reporter.reports[0].find("another user deleted or removed customer 1005"),
                      std::string::npos)
                << s.reporter.reports[0];
        }
        std::vector<std::string> names;
        for (const marbete::testing::DumpedRecord& record : marbete::testing::dumpTable(s.path())) {
            // The dump lists deleted records too, flagged "*", and they have to be left out before
            // the names are compared.
            if (record.at(0) == "-") {
                names.push_back(record.at(2));
            }
        }
        EXPECT_EQ(names, scene.namesAfter);
        if (!scene.lands) {
            // After the refusal the grid must have taken in the other program's deletion and show
            // the 4 customers that remain.
            EXPECT_EQ(s.grid().model()->rowCount(), static_cast<int>(scene.namesAfter.size()));
        }
    }
}

} // namespace
} // namespace marbete
