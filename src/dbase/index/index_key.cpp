/*
 * Builds the key bytes to seek for a search text, and orders and matches stored keys.
 * searchKeyFor() parses a number once and passes it to the encoder of the tag's encoding;
 * compareKeys() then compares either raw bytes or decoded values, and keyMatches() relies on it
 * for all but text keys. Encoders and comparison must agree: a FoxPro key is right only if its
 * bytes sort as the numbers do, while a dBASE number is decoded first.
 */
#include "dbase/index/index_key.h"

#include "core/error.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace marbete::dbase {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Starts at the last byte, so byte 0 ends up lowest whatever the host's byte order. Callers pass
// exactly 8 bytes.
double loadLittleEndianDouble(std::string_view bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return std::bit_cast<double>(bits);
}

// NaN equals NaN and sorts before every number, so keys that don't decode still have a fixed place
// in the order.
int compareNumbers(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareBytes(std::string_view a, std::string_view b) {
    int c = a.compare(b); // char_traits<char> compares as unsigned bytes, as memcmp does
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// With the default separators " 1,234.5 " is read as 1234.5, while "12x" and a blank text give
// nothing.
std::optional<double> parseLocaleNumber(std::string_view text, const NumberFormat& format) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    std::string plain; // the number in the C locale's form, for strtod
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        plain += text[i++];
    }
    bool digits = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            plain += text[i];
            // Group sizes are not checked: "1,2,3" reads as 123. When both separators are the same
            // character it counts as the decimal one.
            digits = true;
        } else if (text[i] == format.thousandsSeparator && digits &&
                   format.thousandsSeparator != format.decimalSeparator) {
            continue;
        } else {
            break;
        }
    }
    if (i < text.size() && text[i] == format.decimalSeparator) {
        plain += '.';
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            plain += text[i];
            digits = true;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponent += text[j++];
        }
        // An exponent without digits leaves `i` on the 'e', so "5e" is refused by the end-of-text
        // test below.
        if (j < text.size() && isDigit(text[j])) {
            for (; j < text.size() && isDigit(text[j]); ++j) {
                exponent += text[j];
            }
            plain += exponent;
            i = j;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = std::strtod(plain.c_str(), nullptr);
    // A number too large for a double, such as 1e999, comes back infinite and is refused.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value == 0 ? 0.0 : value; // no negative zero: it would sort apart from zero
}

std::string encodeFoxProDouble(double value) {
    // Negative zero also equals 0; left alone, its sign bit would have it inverted and sorted
    // below zero.
    if (value == 0) {
        value = 0.0;
    }
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // 1.0 goes from 3FF0... to BFF0..., and -1.0 from BFF0... to 400F..., so negatives sort first;
    // inverting all their bits puts larger magnitudes lower.
    bits = (bits & 0x8000000000000000ULL) != 0 ? ~bits : bits | 0x8000000000000000ULL;
    std::string key(8, '\0');
    for (int i = 7; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return key;
}

std::string encodeFoxProInteger(std::int32_t value) {
    // -1 becomes 7FFFFFFF, 0 becomes 80000000 and 1 becomes 80000001, in order as unsigned bytes.
    std::uint32_t bits = static_cast<std::uint32_t>(value) ^ 0x80000000U;
    std::string key(4, '\0');
    for (int i = 3; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return key;
}

// Needs a finite value, as parseLocaleNumber() returns. 123.45 prints as 1.2345...e+02, giving
// exponent 3 and digits 12345: the key starts 37 15 12 34 50, and zeros fill the rest.
std::string encodeDBaseBcd(double value) {
    std::string key(12, '\0');
    // Up to 20 significant digits are stored; a double carries 17, which %.16e gives.
    char text[40];
    std::snprintf(text, sizeof text, "%.16e", std::fabs(value));
    std::string digits;
    for (const char* p = text; *p && *p != 'e'; ++p) {
        if (isDigit(*p)) {
            digits += *p;
        }
    }
    int exponent = std::atoi(std::strchr(text, 'e') + 1) + 1; // 0.d1d2... times 10^exponent
    // Trailing zeros must go before the count is stored; zero itself loses all its digits here and
    // takes the fixed form below.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.empty() || value == 0) {
        key[0] = 0x34;
        key[1] = 0x01;
        return key;
    }
    key[0] = static_cast<char>(0x34 + exponent);
    key[1] =
        static_cast<char>((static_cast<int>(digits.size()) << 2 | 0x01) | (value < 0 ? 0x80 : 0));
    for (std::size_t d = 0; d < digits.size() && d < 20; ++d) {
        const int nibble = digits[d] - '0';
        key[2 + d / 2] = static_cast<char>(key[2 + d / 2] | (d % 2 == 0 ? nibble << 4 : nibble));
    }
    return key;
}

// Adds up the digits as a fraction, then scales: 37 15 12 34 50 gives 0.12345 times 10^3. The
// digit count in the second byte is not used, so keys differing only there decode alike.
double decodeDBaseBcd(std::string_view key) {
    if (key.size() < 3) {
        return std::nan("");
    }
    const auto head = static_cast<unsigned char>(key[0]);
    const bool negative = (static_cast<unsigned char>(key[1]) & 0x80) != 0;
    double mantissa = 0;
    double scale = 0.1;
    for (std::size_t i = 2; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        for (int nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble > 9) {
                return std::nan("");
            }
            mantissa += nibble * scale;
            scale /= 10;
        }
    }
    const double value = mantissa * std::pow(10.0, static_cast<int>(head) - 0x34);
    return negative ? -value : value;
}

int compareKeys(KeyEncoding encoding, std::string_view a, std::string_view b) {
    switch (encoding) {
    case KeyEncoding::DBaseBcd:
        return compareNumbers(decodeDBaseBcd(a), decodeDBaseBcd(b));
    case KeyEncoding::DBaseJulianDate:
        // A key of another length can't be a double, so the pair is ordered by bytes.
        if (a.size() != 8 || b.size() != 8) {
            return compareBytes(a, b);
        }
        return compareNumbers(loadLittleEndianDouble(a), loadLittleEndianDouble(b));
    case KeyEncoding::Text:
    case KeyEncoding::FoxProDouble:
    case KeyEncoding::FoxProInteger:
    case KeyEncoding::Unknown:
        break;
    }
    return compareBytes(a, b);
}

// Must stay in step with the switch in compareKeys(): an encoding compared by value there has to
// be excluded here.
bool comparedByBytes(KeyEncoding encoding) {
    return encoding != KeyEncoding::DBaseBcd && encoding != KeyEncoding::DBaseJulianDate;
}

std::optional<std::string> searchKeyFor(const IndexTag& tag, std::string_view text,
                                        const NumberFormat& format) {
    if (tag.encoding == KeyEncoding::Text) {
        return std::string(text);
    }
    // Dates and unknown encodings leave before the parse, so text on such a tag gives nothing
    // instead of throwing.
    if (tag.encoding != KeyEncoding::FoxProDouble && tag.encoding != KeyEncoding::FoxProInteger &&
        tag.encoding != KeyEncoding::DBaseBcd) {
        return std::nullopt;
    }
    std::optional<double> number = parseLocaleNumber(text, format);
    if (!number) {
        throw EVariantError(kInvalidVariantConversion);
    }
    switch (tag.encoding) {
    case KeyEncoding::FoxProDouble:
        return encodeFoxProDouble(*number);
    case KeyEncoding::FoxProInteger: {
        const double rounded = std::nearbyint(*number); // half to even, as the variant does
        // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4
        // still fits, 2147483647.5 does not.
        if (rounded < -2147483648.0 || rounded > 2147483647.0) {
            return std::nullopt;
        }
        return encodeFoxProInteger(static_cast<std::int32_t>(rounded));
    }
    // Only DBaseBcd gets here, given the test above.
    default:
        return encodeDBaseBcd(*number);
    }
}

bool keyMatches(const IndexTag& tag, std::string_view storedKey, std::string_view searchKey) {
    if (tag.encoding == KeyEncoding::Text) {
        // "AB" matches a stored "ABC" but not the reverse, and an empty search key matches every
        // text key.
        return storedKey.substr(0, searchKey.size()) == searchKey;
    }
    return compareKeys(tag.encoding, storedKey, searchKey) == 0;
}

} // namespace marbete::dbase
