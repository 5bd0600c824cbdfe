#include "label/quantity.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "core/integer_text.h"

namespace marbete {

std::int32_t parseQuantity(std::string_view text) {
    if (const auto quantity = integerFromText(text)) {
        return *quantity;
    }
    throw EConvertError("'" + cp1252::toUtf8(text) + "' is not a valid integer value");
}

} // namespace marbete
