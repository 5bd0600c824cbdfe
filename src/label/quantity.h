#pragma once
// The quantity field holds the copy count of the next print job, typed by the operator.

#include <cstdint>
#include <string_view>

namespace marbete {

// Reads `text` (code page 1252) as a whole number by the rule of IntegerFromText
// (core/integer_text.h). Fails with EConvertError "'<text>' is not a valid integer value".
std::int32_t parseQuantity(std::string_view text);

} // namespace marbete
