// The user's regional settings on Windows, as the Region settings of the Control Panel set them:
// GetLocaleInfoEx of the user's default locale, its date and time pictures turned into ours.

#include "core/format_settings.h"

#include "core/cp1252.h"
#include "core/regional_patterns.h"

#include <windows.h>

#include <string>

namespace marbete {
namespace {

std::string localeInfo(LCTYPE type) {
    wchar_t text[128] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 128);
    if (length <= 1) {
        return {};
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text, length - 1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length - 1, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

int localeNumber(LCTYPE type, int fallback) {
    DWORD number = 0;
    const int length =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&number), sizeof number / sizeof(wchar_t));
    return length > 0 ? static_cast<int>(number) : fallback;
}

// Windows' date and time pictures (d, dd, M, MM, y, yy, yyyy, h, hh, H, HH, m, mm, s, ss, t, tt,
// 'quoted text') as our patterns. H counts hours to 24 as our h does without AMPM; names of days
// and months (ddd, MMMM) are not in our patterns and are left out.
std::string patternOfPicture(const std::string& picture) {
    std::string pattern;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            std::size_t end = picture.find('\'', i + 1);
            if (end == std::string::npos) {
                end = picture.size();
            }
            pattern += end == i + 1 ? std::string("'") : picture.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        i += run;
        switch (c) {
        case 'd':
        case 'M':
            if (run <= 2) {
                pattern.append(run, c);
            }
            break;
        case 'y':
            pattern += run <= 2 ? "yy" : "yyyy";
            break;
        case 'h':
        case 'H':
            pattern += run == 1 ? "h" : "hh";
            break;
        case 'm':
        case 's':
            pattern.append(run == 1 ? 1 : 2, c);
            break;
        case 't':
            pattern += "AMPM";
            break;
        default:
            pattern.append(run, c);
        }
    }
    return pattern;
}

} // namespace

FormatSettings regionalFormatSettings() {
    FormatSettings settings;
    settings.decimalSeparator = detail::settingCharacter(localeInfo(LOCALE_SDECIMAL), '.');
    // A value is needed even where the locale groups no digits.
    settings.thousandSeparator = detail::settingCharacter(
        localeInfo(LOCALE_STHOUSAND), settings.decimalSeparator == ',' ? '.' : ',');
    settings.currencySymbol = cp1252::fromUtf8(localeInfo(LOCALE_SCURRENCY));
    settings.currencyDecimals = localeNumber(LOCALE_ICURRDIGITS, 2);
    settings.listSeparator = detail::settingCharacter(localeInfo(LOCALE_SLIST),
                                                      settings.decimalSeparator == ',' ? ';' : ',');

    settings.dateSeparator = '/';
    settings.shortDateFormat = detail::markDateSeparator(
        patternOfPicture(cp1252::fromUtf8(localeInfo(LOCALE_SSHORTDATE))), &settings.dateSeparator);
    settings.longTimeFormat = patternOfPicture(cp1252::fromUtf8(localeInfo(LOCALE_STIMEFORMAT)));
    settings.shortTimeFormat = detail::withoutSeconds(settings.longTimeFormat);
    settings.timeAmString = cp1252::fromUtf8(localeInfo(LOCALE_S1159));
    settings.timePmString = cp1252::fromUtf8(localeInfo(LOCALE_S2359));
    return settings;
}

} // namespace marbete
