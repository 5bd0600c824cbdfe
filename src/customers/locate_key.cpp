#include "customers/locate_key.h"

#include "core/cp1252.h"
#include "core/error.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace marbete {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> HexDigitValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::size_t HexPrefixLength(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X"))
        return 2;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return 1;
    return 0;
}

// Leading zeros do not count towards the eight digits that fill 32 bits.
std::optional<std::int32_t> ReadHexadecimal(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
        const auto value = HexDigitValue(c);
        if (!value)
            return std::nullopt;
        if (significant > 0 || *value != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        pattern = (pattern << 4) | static_cast<std::uint32_t>(*value);
    }
    return static_cast<std::int32_t>(pattern);
}

std::optional<std::int32_t> ReadDecimal(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> ReadInteger(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (const auto prefix = HexPrefixLength(text))
        return ReadHexadecimal(text.substr(prefix));
    return ReadDecimal(text);
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Digits with at most one "." among them and at least one digit; returns what is left.
std::optional<std::string_view> SkipMantissa(std::string_view text) {
    bool sawDigit = false, sawPoint = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            sawDigit = true;
        else if (text[i] == '.' && !sawPoint)
            sawPoint = true;
        else
            break;
    }
    if (!sawDigit)
        return std::nullopt;
    return text.substr(i);
}

bool IsExponentOrNothing(std::string_view rest) {
    if (rest.empty())
        return true;
    if (rest.front() != 'e' && rest.front() != 'E')
        return false;
    rest.remove_prefix(1);
    if (rest.starts_with('+') || rest.starts_with('-'))
        rest.remove_prefix(1);
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
}

// The syntax is checked here rather than left to from_chars, which also takes "inf", "nan" and
// hexadecimal floats.
std::optional<double> ReadFloat(std::string_view text) {
    text = TrimBlanks(text);
    std::string_view unsigned_part = text;
    if (unsigned_part.starts_with('+') || unsigned_part.starts_with('-'))
        unsigned_part.remove_prefix(1);
    const auto rest = SkipMantissa(unsigned_part);
    if (!rest || !IsExponentOrNothing(*rest))
        return std::nullopt;
    // from_chars takes no "+" sign.
    std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The largest amount a 64-bit count of ten-thousandths holds.
constexpr double kCurrencyLimit = 922337203685477.5807;

} // namespace

std::int32_t TextToInteger(std::string_view text) {
    if (const auto value = ReadInteger(text))
        return *value;
    throw EConvertError("'" + cp1252::toUtf8(text) + "' is not a valid integer value");
}

double TextToFloat(std::string_view text) {
    if (const auto value = ReadFloat(text))
        return *value;
    throw EConvertError("'" + cp1252::toUtf8(text) + "' is not a valid floating point value");
}

LocateNumber LocateKeyNumber(dbase::NumberKind kind, std::string_view text) {
    switch (kind) {
    case dbase::NumberKind::SmallInteger: {
        const std::int32_t value = TextToInteger(text);
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max())
            throw EDatabaseError("Constant out of range");
        return std::int64_t{value};
    }
    case dbase::NumberKind::Integer:
        return std::int64_t{TextToInteger(text)};
    case dbase::NumberKind::Currency: {
        const double amount = TextToFloat(text);
        if (std::fabs(amount) > kCurrencyLimit)
            throw EConvertError("'" + cp1252::toUtf8(text) +
                                "' is not a valid floating point value");
        return std::round(amount * 10000.0) / 10000.0;
    }
    case dbase::NumberKind::Float:
    case dbase::NumberKind::NotNumeric:
        break;
    }
    return TextToFloat(text);
}

} // namespace marbete
