#pragma once
// "Buscar Cliente": the operator picks a customer in the search dialog and the first five label
// lines receive the customer's name, address and postal code.

#include "core/field_value.h"

#include <functional>
#include <string>

namespace marbete {

// The search dialog and its table, as the label window sees them.
class CustomerPicker {
public:
    virtual ~CustomerPicker() = default;
    // Shows the dialog modally; 1 when the operator accepted a customer.
    virtual int showModal() = 0;
    // A field of the table's current record, found by name with letter case ignored.
    virtual FieldValue getFieldValue(const std::string& fieldName) = 0;
};

class LabelLines {
public:
    virtual ~LabelLines() = default;
    virtual void setLineText(int line, const std::string& text) = 0; // line 1..8, code page 1252
};

// `clickClear` runs the clear command through its button, as a click would.
void fillFromCustomer(CustomerPicker& picker, LabelLines& lines,
                      const std::function<void()>& clickClear);

} // namespace marbete
