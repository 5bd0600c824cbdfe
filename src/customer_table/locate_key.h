#pragma once
// How the search text of a customer search becomes the number that is compared with a numeric
// key field. The rules are those of a stored-order search: a whole number for integer fields, a
// decimal number with "." for fractional ones, whatever the user's regional settings say.

#include "dbase/field.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace marbete {

// `text` (code page 1252) as a whole number by the rule of IntegerFromText
// (core/integer_text.h); EConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t textToInteger(std::string_view text);

// `text` as a decimal number: blanks around it, an optional sign, digits with at most one "."
// among them, an optional exponent. EConvertError "'<text>' is not a valid floating point value"
// otherwise, and for a number too large for a double.
double textToFloat(std::string_view text);

using LocateNumber = std::variant<std::int64_t, double>;

// The number a record's field of kind `kind` must equal to match `text`. A small integer field
// takes -32768..32767 only: "Constant out of range" (EDatabaseError) beyond. Currency amounts
// keep four decimals, as the file stores them.
LocateNumber locateKeyNumber(dbase::NumberKind kind, std::string_view text);

} // namespace marbete
