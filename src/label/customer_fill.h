#pragma once
// "Buscar Cliente": the operator picks a customer in the search dialog and the first five label
// lines receive the customer's name, address and postal code.

#include "label/customer_picker.h"
#include "label/label_lines.h"

#include <functional>

namespace marbete {

// `clickClear` runs the clear command through its button, as a click would.
void fillFromCustomer(CustomerPicker& picker, LabelLines& lines,
                      const std::function<void()>& clickClear);

} // namespace marbete
