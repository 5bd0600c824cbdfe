#pragma once
// The process-wide format settings: how numbers, currency amounts, dates and times become text.
// They are read from the user's regional settings (the locale) when the program starts and again
// whenever the desktop announces a change of them; at start-up the program overwrites four of
// them once (see app/inicial).

#include "core/field_value.h"

#include <string>

namespace marbete {

struct FormatSettings {
    char thousandSeparator = ',';
    char decimalSeparator = '.';
    int currencyDecimals = 2;
    std::string currencySymbol = "$";
    std::string shortDateFormat = "dd/MM/yyyy";   // d, dd, M, MM, yy, yyyy
    char dateSeparator = '/';
    std::string shortTimeFormat = "hh:mm";        // h, hh, m, mm, s, ss
    std::string longTimeFormat = "hh:mm:ss";
    std::string timeAmString = "AM";
    std::string timePmString = "PM";
    char listSeparator = ',';

    friend bool operator==(const FormatSettings&, const FormatSettings&) = default;
};

// The settings now in force for the whole process.
FormatSettings& CurrentFormatSettings();

// The user's regional settings, read from the process's locale (LC_NUMERIC, LC_MONETARY, LC_TIME).
FormatSettings RegionalFormatSettings();

// Standard text forms of non-text values under the given settings; texts are code page 1252.
std::string FloatToText(double value, const FormatSettings& settings);
std::string CurrencyToText(Currency value, const FormatSettings& settings);
std::string DateToText(Date value, const FormatSettings& settings);
std::string DateTimeToText(DateTime value, const FormatSettings& settings);
std::string BooleanToText(bool value);   // "True" / "False"
// Any field value except "no value" (the caller decides what no value means).
std::string ValueToText(const FieldValue& value, const FormatSettings& settings);

} // namespace marbete
