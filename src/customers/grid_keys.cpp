#include "customers/grid_keys.h"

#include <iterator>

namespace marbete {
namespace {

// Which modifiers a key binding of the grid accepts.
enum class Modifiers { Any, None, Control, NeitherControlNorAlt };

bool accepts(Modifiers wanted, Qt::KeyboardModifiers held) {
    switch (wanted) {
    case Modifiers::Any:
        return true;
    case Modifiers::None:
        return held == Qt::NoModifier;
    case Modifiers::Control:
        return held == Qt::ControlModifier;
    case Modifiers::NeitherControlNorAlt:
        return !(held & (Qt::ControlModifier | Qt::AltModifier));
    }
    return false;
}

struct Binding {
    int key;
    Modifiers modifiers;
    bool onlyWithoutEditor; // the open editor takes the key itself
    GridCommand command;
};

// Escape and Enter never reach the dialog: in the grid they do not close or accept it. The focus
// stays in the grid: Tab moves between its cells.
constexpr Binding kBindings[] = {
    {Qt::Key_Escape, Modifiers::Any, false, GridCommand::Escape},
    {Qt::Key_Return, Modifiers::Any, false, GridCommand::Enter},
    {Qt::Key_Enter, Modifiers::Any, false, GridCommand::Enter},
    {Qt::Key_F2, Modifiers::None, false, GridCommand::OpenEditor},
    {Qt::Key_Insert, Modifiers::None, false, GridCommand::InsertRecord},
    {Qt::Key_Delete, Modifiers::Control, false, GridCommand::DeleteRecord},
    {Qt::Key_Up, Modifiers::None, false, GridCommand::Up},
    {Qt::Key_Up, Modifiers::Control, false, GridCommand::TopVisibleRow},
    {Qt::Key_Down, Modifiers::None, false, GridCommand::Down},
    {Qt::Key_Down, Modifiers::Control, false, GridCommand::LastVisibleRow},
    {Qt::Key_PageUp, Modifiers::None, false, GridCommand::PageUp},
    {Qt::Key_PageUp, Modifiers::Control, false, GridCommand::TopVisibleRow},
    {Qt::Key_PageDown, Modifiers::None, false, GridCommand::PageDown},
    {Qt::Key_PageDown, Modifiers::Control, false, GridCommand::LastVisibleRow},
    {Qt::Key_Home, Modifiers::Control, false, GridCommand::FirstRow},
    {Qt::Key_End, Modifiers::Control, false, GridCommand::LastRow},
    {Qt::Key_Home, Modifiers::None, true, GridCommand::FirstColumn},
    {Qt::Key_End, Modifiers::None, true, GridCommand::LastColumn},
    {Qt::Key_Left, Modifiers::None, true, GridCommand::ColumnLeft},
    {Qt::Key_Right, Modifiers::None, true, GridCommand::ColumnRight},
    {Qt::Key_Tab, Modifiers::NeitherControlNorAlt, false, GridCommand::NextCell},
    {Qt::Key_Backtab, Modifiers::NeitherControlNorAlt, false, GridCommand::PreviousCell},
};

} // namespace

std::optional<GridCommand> gridCommandFor(int key, Qt::KeyboardModifiers modifiers,
                                          bool editorOpen) {
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    for (const Binding& binding : kBindings) {
        if (binding.key == key && accepts(binding.modifiers, held) &&
            !(binding.onlyWithoutEditor && editorOpen)) {
            return binding.command;
        }
    }
    return std::nullopt;
}

} // namespace marbete
