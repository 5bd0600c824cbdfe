#include "label/customer_fill.h"

#include "core/error.h"
#include "core/format_settings.h"

namespace marbete {
namespace {

constexpr const char* kPostalCodePrefix = "C.P. ";

[[noreturn]] void FailConversion() {
    throw EVariantError("Invalid variant type conversion");
}

// A text goes onto the label exactly as the table delivers it, blanks included; a number, date or
// logical value in the user's own format.
std::string LineText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (std::holds_alternative<NoValue>(value))
        FailConversion();
    return ValueToText(value, CurrentFormatSettings());
}

// "C.P. " joined with a number would be an addition, and "C.P. " is no number: only a text joins.
std::string PostalCodeText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return kPostalCodePrefix + *text;
    FailConversion();
}

} // namespace

// Each line is set before the next field is read, so a failure leaves the lines before it filled.
void FillFromCustomer(CustomerPicker& picker, LabelLines& lines,
                      const std::function<void()>& clickClear) {
    if (picker.ShowModal() != 1)
        return;
    clickClear();
    lines.SetLineText(1, LineText(picker.GetFieldValue("nombre")));
    lines.SetLineText(2, LineText(picker.GetFieldValue("direccion")));
    lines.SetLineText(3, LineText(picker.GetFieldValue("colonia")));
    lines.SetLineText(4, LineText(picker.GetFieldValue("poblacion")));
    lines.SetLineText(5, PostalCodeText(picker.GetFieldValue("codpos")));
}

} // namespace marbete
