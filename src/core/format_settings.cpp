#include "core/format_settings.h"

#include "core/cp1252.h"
#include "core/error.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace marbete {
namespace {

// ---- locale texts

// The locale's texts are in its own code set; ours are code page 1252.
std::string localeTextToUtf8(const char* text) {
    const std::string_view codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8" || codeset == "utf8") {
        return text;
    }
    iconv_t converter = iconv_open("UTF-8", nl_langinfo(CODESET));
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    std::string in = text;
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const bool converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1);
    iconv_close(converter);
    if (!converted) {
        return text;
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::string localeText(const char* text) {
    return cp1252::fromUtf8(localeTextToUtf8(text ? text : ""));
}

bool isSpaceSeparator(std::string_view utf8) {
    // No-break, thin and narrow no-break spaces group digits in many locales; 1252 has only the
    // no-break space among them.
    return utf8 == "\u00A0" || utf8 == "\u2009" || utf8 == "\u202F";
}

// A one-character setting of the locale, or `fallback` when the locale leaves it empty.
char localeCharacter(const char* text, char fallback) {
    const std::string utf8 = localeTextToUtf8(text ? text : "");
    if (utf8.empty()) {
        return fallback;
    }
    if (isSpaceSeparator(utf8)) {
        return '\xA0';
    }
    const std::string single = cp1252::fromUtf8(utf8);
    return single.size() == 1 ? single[0] : fallback;
}

// ---- strftime patterns

std::string_view patternOfConversion(char conversion) {
    switch (conversion) {
    case 'd':
        return "dd";
    case 'e':
        return "d";
    case 'm':
        return "MM";
    case 'y':
        return "yy";
    case 'Y':
        return "yyyy";
    case 'D':
        return "MM/dd/yy";
    case 'F':
        return "yyyy-MM-dd";
    case 'H':
        return "hh";
    case 'k':
        return "h";
    case 'I':
        return "hh";
    case 'l':
        return "h";
    case 'M':
        return "mm";
    case 'S':
        return "ss";
    case 'p':
    case 'P':
        return "AMPM";
    case 'T':
        return "hh:mm:ss";
    case 'R':
        return "hh:mm";
    default:
        return ""; // names of days and months, time zones...: not in our patterns
    }
}

bool isPatternLetter(char c) {
    return c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'm' || c == 's';
}

std::string expandStrftime(std::string_view format) {
    std::string pattern;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            pattern += format[i];
            continue;
        }
        ++i;
        while (i + 1 < format.size() && std::strchr("-_0^#EO", format[i])) {
            ++i; // padding flags and alternative-digit modifiers change nothing for us
        }
        if (format[i] == '%') {
            pattern += '%';
        } else if (format[i] == 'r') {
            pattern += expandStrftime(nl_langinfo(T_FMT_AMPM));
        } else {
            pattern += patternOfConversion(format[i]);
        }
    }
    return pattern;
}

// The first character between date fields becomes the separator; "/" marks its places.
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

std::string withoutSeconds(std::string pattern) {
    const auto at = pattern.find("ss");
    if (at == std::string::npos) {
        return pattern;
    }
    const auto from = at > 0 && !isPatternLetter(pattern[at - 1]) ? at - 1 : at;
    pattern.erase(from, at + 2 - from);
    return pattern;
}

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
        while (isPatternLetter(c) && i + run < pattern.size() && pattern[i + run] == c) {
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

FormatSettings& currentFormatSettings() {
    static FormatSettings settings;
    return settings;
}

std::string patternFromStrftime(const std::string& strftimeFormat, char* separator) {
    return markDateSeparator(expandStrftime(strftimeFormat), separator);
}

FormatSettings regionalFormatSettings() {
    // Read under the user's locale on this thread only: the process's own C locale may keep
    // numbers in "C" for the C library's conversions.
    locale_t user = newlocale(LC_ALL_MASK, "", locale_t{});
    if (user == locale_t{}) {
        user = newlocale(LC_ALL_MASK, "C", locale_t{});
    }
    const locale_t previous = uselocale(user);

    FormatSettings settings;
    const lconv* conventions = std::localeconv();
    settings.decimalSeparator = localeCharacter(conventions->decimal_point, '.');
    // A value is needed even where the locale groups no digits.
    settings.thousandSeparator =
        localeCharacter(conventions->thousands_sep, settings.decimalSeparator == ',' ? '.' : ',');
    settings.currencySymbol = localeText(conventions->currency_symbol);
    settings.currencyDecimals =
        conventions->frac_digits == CHAR_MAX ? 2 : static_cast<int>(conventions->frac_digits);
    settings.listSeparator = settings.decimalSeparator == ',' ? ';' : ',';

    settings.dateSeparator = '/';
    settings.shortDateFormat =
        patternFromStrftime(localeText(nl_langinfo(D_FMT)), &settings.dateSeparator);
    settings.longTimeFormat = expandStrftime(localeText(nl_langinfo(T_FMT)));
    settings.shortTimeFormat = withoutSeconds(settings.longTimeFormat);
    settings.timeAmString = localeText(nl_langinfo(AM_STR));
    settings.timePmString = localeText(nl_langinfo(PM_STR));

    uselocale(previous);
    if (user != locale_t{}) {
        freelocale(user);
    }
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
        std::string operator()(NoValue) const {
            throw EVariantError("Invalid variant type conversion");
        }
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
