#pragma once
// Keys of an index tag: how a search text becomes key bytes, and how stored keys compare.
//
// FoxPro stores numbers as 8-byte IEEE doubles turned into byte order (big-endian, the sign bit
// flipped for positive numbers, every bit inverted for negative ones) and Integer fields as
// big-endian int32 with the sign bit flipped, so that their bytes compare as the numbers do.
// dBASE IV stores numbers in a 12-byte decimal form: the first byte is 0x34 plus the decimal
// exponent (the number is 0.d1d2d3... times ten to it), the second holds the sign (0x80) and
// the count of digits, the remaining ten bytes the digits, two to a byte. Equal numbers may
// differ in the count, so these keys compare by value. dBASE dates are little-endian doubles.

#include "dbase/index/index_tag.h"

#include <optional>
#include <string>
#include <string_view>

namespace marbete::dbase {

// The user locale's number rules for reading a search text as a number.
struct NumberFormat {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
};

// The number a search text stands for: blanks around it, an optional sign, digits that may be
// grouped by the thousands separator, an optional decimal part and an optional exponent.
std::optional<double> parseLocaleNumber(std::string_view text, const NumberFormat& format);

std::string encodeFoxProDouble(double value);
std::string encodeFoxProInteger(std::int32_t value);
std::string encodeDBaseBcd(double value);
// The value of a 12-byte dBASE key; NaN when the bytes hold no decimal digits.
double decodeDBaseBcd(std::string_view key);

// <0, 0, >0 as stored key `a` sorts before, with or after `b` in ascending order.
int compareKeys(KeyEncoding encoding, std::string_view a, std::string_view b);
// Whether compareKeys orders keys of `encoding` by their bytes alone.
bool comparedByBytes(KeyEncoding encoding);

// The key bytes to seek for a search text on `tag`. Character keys take the text as it is (the
// caller has converted it to the table's code page). Numeric keys take the number the text stands
// for; a text that is no number throws EVariantError "Invalid variant type conversion". Nothing
// when no key can equal the text (an integer out of range, an unsupported key).
std::optional<std::string> searchKeyFor(const IndexTag& tag, std::string_view text,
                                        const NumberFormat& format);

// Whether a stored key matches the search key: begins with it for character keys, equals it in
// value for numeric ones.
bool keyMatches(const IndexTag& tag, std::string_view storedKey, std::string_view searchKey);

} // namespace marbete::dbase
