#pragma once
// `ChangeGate`: whether the operator may begin changing the customer table, asked before the grid
// opens a cell, starts a new record or deletes one. A table that refuses every change (read-only,
// an index this program cannot keep current) says why at the first attempt of a showing of the
// search dialog, in the error box; later attempts of the same showing do nothing, without the
// same box again and again, and never leave a change pending that could not be written.

#include "customer_table/customer_table.h"

#include <optional>
#include <string>

namespace marbete {

class ChangeGate {
public:
    explicit ChangeGate(CustomerTable& table) : table_(table) {}

    // True when a change may begin. Otherwise the engine's reason is thrown (EDBEngineError) at
    // the first attempt of a showing, or when the reason is another than the one told, and
    // false is returned after that.
    bool allows();
    // The dialog is shown again: the reason is told once more.
    void newShowing();

private:
    CustomerTable& table_;
    std::optional<std::string> told_;
};

} // namespace marbete
