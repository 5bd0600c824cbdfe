#pragma once
// The search dialog and its table, as the label window sees them: "Buscar Cliente" shows the
// dialog and reads the chosen customer's fields.

#include "core/field_value.h"

#include <string>

namespace marbete {

class CustomerPicker {
public:
    virtual ~CustomerPicker() = default;
    // Shows the dialog modally; 1 when the operator accepted a customer.
    virtual int showModal() = 0;
    // A field of the table's current record, found by name with letter case ignored.
    virtual FieldValue fieldValue(const std::string& fieldName) = 0;
};

} // namespace marbete
