/*
 * A search text becomes a number by the rule of its field's kind. locateKeyNumber sends integer
 * kinds through textToInteger and hands back an int64; the others go through textToFloat and come
 * back as a double. Behind textToFloat, readFloat checks the syntax piece by piece before
 * std::from_chars converts. It reports failure as an empty optional, which textToFloat turns into
 * an exception quoting the text in UTF-8.
 */
#include "customer_table/locate_key.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "core/integer_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace marbete {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Digits with at most one "." among them and at least one digit; returns what is left.
std::optional<std::string_view> skipMantissa(std::string_view text) {
    bool sawDigit = false, sawPoint = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            sawDigit = true;
        } else if (text[i] == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    // A lone "." or an empty text is refused here, while "5." and ".5" pass.
    if (!sawDigit) {
        return std::nullopt;
    }
    return text.substr(i);
}

// Judges what skipMantissa left over: nothing, "e5" and "E-03" pass, but "e", "e+" and "x" do not.
bool isExponentOrNothing(std::string_view rest) {
    if (rest.empty()) {
        return true;
    }
    if (rest.front() != 'e' && rest.front() != 'E') {
        return false;
    }
    rest.remove_prefix(1);
    if (rest.starts_with('+') || rest.starts_with('-')) {
        rest.remove_prefix(1);
    }
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
}

// The syntax is checked here rather than left to from_chars, which also takes "inf", "nan" and
// hexadecimal floats.
std::optional<double> readFloat(std::string_view text) {
    text = trimBlanks(text);
    // Only the syntax check drops the sign; a "-" stays in `text`, since from_chars has to read it
    // to give a negative number.
    std::string_view unsigned_part = text;
    if (unsigned_part.starts_with('+') || unsigned_part.starts_with('-')) {
        unsigned_part.remove_prefix(1);
    }
    const auto rest = skipMantissa(unsigned_part);
    if (!rest || !isExponentOrNothing(*rest)) {
        return std::nullopt;
    }
    // from_chars takes no "+" sign.
    std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Correct syntax can still fail here: "1e400" is out of a double's range.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The largest amount a 64-bit count of ten-thousandths holds.
constexpr double kCurrencyLimit = 922337203685477.5807;

} // namespace

std::int32_t textToInteger(std::string_view text) {
    if (const auto value = integerFromText(text)) {
        return *value;
    }
    throw EConvertError("'" + cp1252::toUtf8(text) + "' is not a valid integer value");
}

double textToFloat(std::string_view text) {
    if (const auto value = readFloat(text)) {
        return *value;
    }
    throw EConvertError("'" + cp1252::toUtf8(text) + "' is not a valid floating point value");
}

LocateNumber locateKeyNumber(dbase::NumberKind kind, std::string_view text) {
    switch (kind) {
    case dbase::NumberKind::SmallInteger: {
        const std::int32_t value = textToInteger(text);
        // Text that is no integer has already thrown EConvertError, so this refuses only whole
        // numbers that are too wide, such as 40000.
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max()) {
            throw EDatabaseError("Constant out of range");
        }
        return std::int64_t{value};
    }
    case dbase::NumberKind::Integer:
        return std::int64_t{textToInteger(text)};
    case dbase::NumberKind::Currency: {
        const double amount = textToFloat(text);
        if (std::fabs(amount) > kCurrencyLimit) {
            throw EConvertError("'" + cp1252::toUtf8(text) +
                                "' is not a valid floating point value");
        }
        // Rounds to four decimals, halves away from zero: 12.34567 becomes 123456.7, then 123457,
        // then 12.3457.
        return std::round(amount * 10000.0) / 10000.0;
    }
    // Both kinds leave the switch for the plain conversion below, without rounding or a currency
    // limit.
    case dbase::NumberKind::Float:
    case dbase::NumberKind::NotNumeric:
        break;
    }
    return textToFloat(text);
}

} // namespace marbete
