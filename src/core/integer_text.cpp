#include "core/integer_text.h"

#include <limits>

namespace marbete {
namespace {

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> hexDigitValue(char c) {
    if (isDecimalDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// Length of the hexadecimal prefix at the start of `text`, or 0 when there is none.
std::size_t hexPrefixLength(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return 2;
    }
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        return 1;
    }
    return 0;
}

// Leading zeros do not count towards the eight digits that fill 32 bits.
std::optional<std::int32_t> readHexadecimal(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
        const auto value = hexDigitValue(c);
        if (!value) {
            return std::nullopt;
        }
        if (significant > 0 || *value != 0) {
            ++significant;
        }
        if (significant > 8) {
            return std::nullopt;
        }
        pattern = (pattern << 4) | static_cast<std::uint32_t>(*value);
    }
    return static_cast<std::int32_t>(pattern);
}

// An optional sign, then decimal digits only, within the signed 32-bit range.
std::optional<std::int32_t> readDecimal(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!isDecimalDigit(c)) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> integerFromText(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(start);
    if (const auto prefix = hexPrefixLength(text)) {
        return readHexadecimal(text.substr(prefix));
    }
    return readDecimal(text);
}

} // namespace marbete
