// The grid's key map, without a screen: which keys are the grid's with and without a cell editor
// open, and which the editor keeps.

#include "customers/grid_keys.h"

#include <gtest/gtest.h>

namespace marbete {
namespace {

// One key press and what gridCommandFor must return for it with no cell editor open and with one
// open. An empty optional means the key gives no grid command.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<GridCommand> withoutEditor;
    // Differs from withoutEditor only for plain Home and Left: they give FirstColumn and
    // ColumnLeft with no editor, and nothing while one is open.
    std::optional<GridCommand> whileEditing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace;
// without it a failure would show the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class GridKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GridKeys, GiveTheirCommand) {
    const KeyCase& c = GetParam();
    // EXPECT rather than ASSERT, so a mismatch here still lets the editing case below run.
    EXPECT_EQ(gridCommandFor(c.key, c.modifiers, false), c.withoutEditor);
    EXPECT_EQ(gridCommandFor(c.key, c.modifiers, true), c.whileEditing);
}

using G = GridCommand;
const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const std::nullopt_t kNothing = std::nullopt;

// The lambda at the end makes each name part of a test name, as in
// Keys/GridKeys.GiveTheirCommand/CtrlHome, so names must be unique and hold no spaces or
// punctuation. Qt reports Shift+Tab as Key_Backtab with Shift still set, hence that row's pair.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridKeys,
    ::testing::Values(
        KeyCase{"Return", Qt::Key_Return, kNone, G::Enter, G::Enter},
        KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, G::Enter, G::Enter},
        KeyCase{"Escape", Qt::Key_Escape, kNone, G::Escape, G::Escape},
        KeyCase{"F2", Qt::Key_F2, kNone, G::OpenEditor, G::OpenEditor},
        KeyCase{"Insert", Qt::Key_Insert, kNone, G::InsertRecord, G::InsertRecord},
        KeyCase{"ShiftInsertPastesInTheEditor", Qt::Key_Insert, kShift, kNothing, kNothing},
        KeyCase{"CtrlDelete", Qt::Key_Delete, kCtrl, G::DeleteRecord, G::DeleteRecord},
        KeyCase{"DeleteIsTheEditors", Qt::Key_Delete, kNone, kNothing, kNothing},
        KeyCase{"Down", Qt::Key_Down, kNone, G::Down, G::Down},
        KeyCase{"KeypadDown", Qt::Key_Down, Qt::KeypadModifier, G::Down, G::Down},
        KeyCase{"CtrlUp", Qt::Key_Up, kCtrl, G::TopVisibleRow, G::TopVisibleRow},
        KeyCase{"ShiftUpSelectsInTheEditor", Qt::Key_Up, kShift, kNothing, kNothing},
        KeyCase{"CtrlHome", Qt::Key_Home, kCtrl, G::FirstRow, G::FirstRow},
        KeyCase{"HomeMovesInTheEditorsText", Qt::Key_Home, kNone, G::FirstColumn, kNothing},
        KeyCase{"LeftMovesInTheEditorsText", Qt::Key_Left, kNone, G::ColumnLeft, kNothing},
        KeyCase{"ShiftTab", Qt::Key_Backtab, kShift, G::PreviousCell, G::PreviousCell},
        KeyCase{"CtrlTabLeavesTheGrid", Qt::Key_Tab, kCtrl, kNothing, kNothing},
        KeyCase{"ALetter", Qt::Key_A, kNone, kNothing, kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete
