#pragma once
// The process-wide format settings: how numbers, currency amounts, dates and times become text.
// They are read from the user's regional settings (the locale) when the program starts and again
// whenever the desktop announces a change of them; at start-up the program overwrites four of
// them once (see app/program_formats).

#include "core/field_value.h"

#include <string>

namespace marbete {

// Patterns: d, dd (day), M, MM (month), yy, yyyy (year), h, hh (hour), m, mm (minute), s, ss
// (second) and AMPM (the am or pm text, which also makes the hours count 1 to 12). A "/" in a
// pattern stands for the date separator; every other character is written as it stands.
struct FormatSettings {
    char thousandSeparator = ',';
    char decimalSeparator = '.';
    int currencyDecimals = 2;
    std::string currencySymbol = "$";
    std::string shortDateFormat = "dd/MM/yyyy";
    char dateSeparator = '/';
    std::string shortTimeFormat = "hh:mm";
    std::string longTimeFormat = "hh:mm:ss";
    std::string timeAmString = "AM";
    std::string timePmString = "PM";
    char listSeparator = ',';

    friend bool operator==(const FormatSettings&, const FormatSettings&) = default;
};

// The settings now in force for the whole process.
FormatSettings& currentFormatSettings();

// The user's regional settings: those of the locale that the environment names (LC_ALL, LC_*,
// LANG), whatever the process's C locale is; texts are converted to code page 1252.
FormatSettings regionalFormatSettings();

// A strftime() pattern of the C library (nl_langinfo's D_FMT, T_FMT) as a pattern of ours.
// `separator` receives the date separator when the pattern has one.
std::string patternFromStrftime(const std::string& strftimeFormat, char* separator = nullptr);

// Standard text forms of non-text values under the given settings; texts are code page 1252.
// Floats: up to 15 significant digits, no trailing zeros, exponent form ("1.5E20", "1E-5") when
// the value has more than 15 integer digits or is below 0.0001.
std::string floatToText(double value, const FormatSettings& settings);
// Fixed, with currencyDecimals decimal places, rounded half away from zero; no symbol.
std::string currencyToText(Currency value, const FormatSettings& settings);
std::string dateToText(Date value, const FormatSettings& settings);
// The date, then a blank and the long time form; the time is left out at midnight.
std::string dateTimeToText(DateTime value, const FormatSettings& settings);
std::string timeToText(const DateTime& value, const std::string& pattern,
                       const FormatSettings& settings);
std::string booleanToText(bool value); // "True" / "False"
// Any field value except "no value", which fails with EVariantError "Invalid variant type
// conversion" (the caller decides what no value means before asking).
std::string valueToText(const FieldValue& value, const FormatSettings& settings);

} // namespace marbete
