#include "core/format_settings.h"

#include "core/regional_patterns.h"

#include "core/cp1252.h"
#include "core/error.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace marbete {
namespace {

// ---- strftime patterns

// ---- pattern formatting

std::string padded(int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

bool hasAmPm(std::string_view pattern) {
    return pattern.find("AMPM") != std::string_view::npos;
}

std::string formatPattern(std::string_view pattern, const DateTime& value,
                          const FormatSettings& settings) {
    const bool twelveHours = hasAmPm(pattern);
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 4) == "AMPM") {
            text += value.hour < 12 ? settings.timeAmString : settings.timePmString;
            i += 4;
            continue;
        }
        const char c = pattern[i];
        std::size_t run = 1;
        while (detail::isPatternLetter(c) && i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        const int width = run >= 2 ? 2 : 1;
        switch (c) {
        case 'd':
            text += padded(value.date.day, width);
            break;
        case 'M':
            text += padded(value.date.month, width);
            break;
        case 'y':
            text += run <= 2 ? padded(value.date.year % 100, 2) : padded(value.date.year, 4);
            break;
        case 'h': {
            int hour = value.hour;
            if (twelveHours) {
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            text += padded(hour, width);
            break;
        }
        case 'm':
            text += padded(value.minute, width);
            break;
        case 's':
            text += padded(value.second, width);
            break;
        case '/':
            text += settings.dateSeparator;
            break;
        default:
            text.append(run, c);
            break;
        }
        i += run;
    }
    return text;
}

// ---- numbers

std::string exponentForm(const std::string& digits, int exponent, char decimalSeparator) {
    std::string text(1, digits[0]);
    if (digits.size() > 1) {
        text += decimalSeparator + digits.substr(1);
    }
    return text + "E" + std::to_string(exponent);
}

// `point` is the number of digits before the decimal separator (0 or less: "0." and zeros).
std::string fixedForm(const std::string& digits, int point, char decimalSeparator) {
    if (point <= 0) {
        return std::string("0") + decimalSeparator + std::string(-point, '0') + digits;
    }
    if (static_cast<int>(digits.size()) <= point) {
        return digits + std::string(point - digits.size(), '0');
    }
    return digits.substr(0, point) + decimalSeparator + digits.substr(point);
}

} // namespace

namespace detail {

bool isPatternLetter(char c) {
    return c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'm' || c == 's';
}

std::string markDateSeparator(std::string pattern, char* separator) {
    std::size_t i = 0;
    while (i < pattern.size() && (isPatternLetter(pattern[i]) || pattern[i] == ' ')) {
        ++i;
    }
    if (i == pattern.size()) {
        return pattern;
    }
    const char found = pattern[i];
    if (separator) {
        *separator = found;
    }
    for (char& c : pattern) {
        if (c == found) {
            c = '/';
        }
    }
    return pattern;
}

char settingCharacter(const std::string& utf8, char fallback) {
    if (utf8.empty()) {
        return fallback;
    }
    // No-break, thin and narrow no-break spaces group digits in many locales; 1252 has only the
    // no-break space among them.
    if (utf8 == "\u00A0" || utf8 == "\u2009" || utf8 == "\u202F") {
        return '\xA0';
    }
    const std::string single = cp1252::fromUtf8(utf8);
    return single.size() == 1 ? single[0] : fallback;
}

std::string withoutSeconds(std::string pattern) {
    const auto at = pattern.find("ss");
    if (at == std::string::npos) {
        return pattern;
    }
    const auto from = at > 0 && !isPatternLetter(pattern[at - 1]) ? at - 1 : at;
    pattern.erase(from, at + 2 - from);
    return pattern;
}

} // namespace detail

FormatSettings& currentFormatSettings() {
    static FormatSettings settings;
    return settings;
}

std::string floatToText(double value, const FormatSettings& settings) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }
    // 15 significant digits, as d.dddddddddddddde±x; to_chars ignores the C locale.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, 14);
    const std::string_view scientific(buffer, written.ptr - buffer);
    const auto e = scientific.find('e');
    std::string digits = std::string(1, scientific[0]) + std::string(scientific.substr(2, e - 2));
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    int exponent = 0;
    const auto exponentText = scientific.substr(e + (scientific[e + 1] == '+' ? 2 : 1));
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    const std::string sign = value < 0 ? "-" : "";
    const int point = exponent + 1;
    if (point > 15 || point < -3) {
        return sign + exponentForm(digits, exponent, settings.decimalSeparator);
    }
    return sign + fixedForm(digits, point, settings.decimalSeparator);
}

std::string currencyToText(Currency value, const FormatSettings& settings) {
    const int decimals = settings.currencyDecimals < 0 ? 0 : settings.currencyDecimals;
    const bool negative = value.tenThousandths < 0;
    // Unsigned magnitude: the most negative amount has no positive counterpart.
    unsigned __int128 magnitude = negative ? -static_cast<__int128>(value.tenThousandths)
                                           : static_cast<__int128>(value.tenThousandths);
    unsigned __int128 scale = 1;
    for (int i = decimals; i < 4; ++i) {
        scale *= 10;
    }
    if (decimals < 4) {
        magnitude = (magnitude + scale / 2) / scale;
    }
    for (int i = 4; i < decimals; ++i) {
        magnitude *= 10;
    }

    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    if (static_cast<int>(digits.size()) <= decimals) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }

    std::string text = negative && digits.find_first_not_of('0') != std::string::npos ? "-" : "";
    text += digits.substr(0, digits.size() - decimals);
    if (decimals > 0) {
        text += settings.decimalSeparator + digits.substr(digits.size() - decimals);
    }
    return text;
}

std::string dateToText(Date value, const FormatSettings& settings) {
    return formatPattern(settings.shortDateFormat, DateTime{value}, settings);
}

std::string timeToText(const DateTime& value, const std::string& pattern,
                       const FormatSettings& settings) {
    return formatPattern(pattern, value, settings);
}

std::string dateTimeToText(DateTime value, const FormatSettings& settings) {
    std::string text = dateToText(value.date, settings);
    const bool midnight =
        value.hour == 0 && value.minute == 0 && value.second == 0 && value.millisecond == 0;
    if (!midnight) {
        text += " " + timeToText(value, settings.longTimeFormat, settings);
    }
    return text;
}

std::string booleanToText(bool value) {
    return value ? "True" : "False";
}

std::string valueToText(const FieldValue& value, const FormatSettings& settings) {
    struct Visitor {
        const FormatSettings& settings;
        std::string operator()(NoValue) const { throw EVariantError(kInvalidVariantConversion); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return floatToText(number, settings); }
        std::string operator()(Currency amount) const { return currencyToText(amount, settings); }
        std::string operator()(bool flag) const { return booleanToText(flag); }
        std::string operator()(Date date) const { return dateToText(date, settings); }
        std::string operator()(DateTime moment) const { return dateTimeToText(moment, settings); }
    };
    return std::visit(Visitor{settings}, value);
}

} // namespace marbete
