// The user's regional settings on POSIX systems: the locale the environment names (LC_ALL,
// LC_*, LANG), its texts converted from its own code set, its strftime() patterns turned into
// ours.

#include "core/format_settings.h"

#include "core/cp1252.h"
#include "core/regional_patterns.h"

#include <climits>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

namespace marbete {
namespace {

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

// A one-character setting of the locale, or `fallback` when the locale leaves it empty.
char localeCharacter(const char* text, char fallback) {
    return detail::settingCharacter(localeTextToUtf8(text ? text : ""), fallback);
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

} // namespace

std::string patternFromStrftime(const std::string& strftimeFormat, char* separator) {
    return detail::markDateSeparator(expandStrftime(strftimeFormat), separator);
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
    settings.shortTimeFormat = detail::withoutSeconds(settings.longTimeFormat);
    settings.timeAmString = localeText(nl_langinfo(AM_STR));
    settings.timePmString = localeText(nl_langinfo(PM_STR));

    uselocale(previous);
    if (user != locale_t{}) {
        freelocale(user);
    }
    return settings;
}

} // namespace marbete
