#include "label/customer_fill.h"

#include "core/error.h"
#include "core/format_settings.h"

namespace marbete {
namespace {

constexpr const char* kPostalCodePrefix = "C.P. ";

[[noreturn]] void failConversion() {
    throw EVariantError(kInvalidVariantConversion);
}

// A text goes onto the label exactly as the table delivers it, blanks included; a number, date or
// logical value in the user's own format.
std::string lineText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (std::holds_alternative<NoValue>(value)) {
        failConversion();
    }
    return valueToText(value, currentFormatSettings());
}

// "C.P. " joined with a number would be an addition, and "C.P. " is no number: only a text joins.
std::string postalCodeText(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return kPostalCodePrefix + *text;
    }
    failConversion();
}

} // namespace

// Each line is set before the next field is read, so a failure leaves the lines before it filled.
void fillFromCustomer(CustomerPicker& picker, LabelLines& lines,
                      const std::function<void()>& clickClear) {
    if (picker.showModal() != 1) {
        return;
    }
    clickClear();
    lines.setLineText(1, lineText(picker.fieldValue("nombre")));
    lines.setLineText(2, lineText(picker.fieldValue("direccion")));
    lines.setLineText(3, lineText(picker.fieldValue("colonia")));
    lines.setLineText(4, lineText(picker.fieldValue("poblacion")));
    lines.setLineText(5, postalCodeText(picker.fieldValue("codpos")));
}

} // namespace marbete
