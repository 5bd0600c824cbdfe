#pragma once
// The quantity field holds the copy count of the next print job, typed by the operator.

#include <cstdint>
#include <string_view>

namespace marbete {

// Reads `text` (code page 1252) as a signed 32-bit whole number: leading spaces, then either a
// decimal number with an optional sign, or one of the prefixes "$", "x", "X", "0x", "0X" with at
// most eight significant hexadecimal digits, read as a signed 32-bit pattern. Nothing may follow.
// Fails with EConvertError "'<text>' is not a valid integer value".
std::int32_t ParseQuantity(std::string_view text);

} // namespace marbete
