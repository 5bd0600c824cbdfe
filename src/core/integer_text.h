#pragma once
// The one rule by which the program reads a whole number that the operator typed: the copy
// count of a print job, a customer number to search for, a number typed into a grid cell. Each
// caller reports a text that is no such number in its own words.

#include <cstdint>
#include <optional>
#include <string_view>

namespace marbete {

// `text` as a signed 32-bit whole number: leading blanks, then either a decimal number with an
// optional sign within the 32-bit range, or one of the prefixes "$", "x", "X", "0x", "0X" with at
// most eight significant hexadecimal digits, read as a 32-bit pattern ("$FFFFFFFF" is -1).
// Nothing may follow, not even a blank. Nothing when the text is not such a number.
std::optional<std::int32_t> integerFromText(std::string_view text);

} // namespace marbete
