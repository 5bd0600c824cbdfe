#pragma once
// The grid's keys: which command each key (with which modifiers) gives, the one table that both
// the grid and its cell editor read. While a cell is being edited, the editor keeps the keys that
// move within its text (Home, End, Left, Right) and every key that gives the grid no command
// (Shift+Up selects text in the editor, for one); the grid takes the rest.

#include <Qt>

#include <optional>

namespace marbete {

enum class GridCommand {
    Escape,
    Enter,
    OpenEditor,
    InsertRecord,
    DeleteRecord,
    Up,
    Down, // past the last row it appends
    PageUp,
    PageDown,
    TopVisibleRow,
    LastVisibleRow,
    FirstRow,
    LastRow,
    FirstColumn,
    LastColumn,
    ColumnLeft,
    ColumnRight,
    NextCell,
    PreviousCell,
};

// The command of `key` (a Qt::Key) with `modifiers` held (the keypad's flag ignored), when a cell
// editor is open or not; nothing when the key is not the grid's.
std::optional<GridCommand> gridCommandFor(int key, Qt::KeyboardModifiers modifiers,
                                          bool editorOpen);

} // namespace marbete
