/*
 * Converts between a field's value and the text of its grid cell, in both directions. cellText
 * returns stored text as it is and formats other values by the settings. cellTextToValue works the
 * other way, choosing a reader by field type; the order of its checks decides what a blank text
 * means and which fields are refused. The boolean, date and decimal readers throw EConvertError
 * quoting the text as typed, and the settings supply the separators and the order of the date
 * parts.
 */
#include "customers/cell_text.h"

#include "core/cp1252.h"
#include "core/error.h"
#include "customer_table/locate_key.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace marbete {
namespace {

// Strips spaces only, not tabs. The result is a view into the caller's text, which must outlive
// it.
std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(' ');
    return text.substr(start, end - start + 1);
}

std::string quoted(const std::string& text) {
    return "'" + cp1252::toUtf8(text) + "'";
}

// The operator types numbers with the program's decimal separator; the conversion reads ".",
// which is then no separator and makes the text no number.
double readFloat(const std::string& text, char decimalSeparator) {
    const auto refuse = [&] {
        return EConvertError(quoted(text) + " is not a valid floating point value");
    };
    std::string withPoint = text;
    if (decimalSeparator != '.') {
        if (withPoint.find('.') != std::string::npos) {
            throw refuse();
        }
        std::replace(withPoint.begin(), withPoint.end(), decimalSeparator, '.');
    }
    // The message of textToFloat would quote the converted copy, "1.x" for a typed "1,x", so it is
    // replaced by one with the operator's own text.
    try {
        return textToFloat(withPoint);
    } catch (const EConvertError&) {
        throw refuse();
    }
}

bool readBoolean(const std::string& text) {
    const std::string_view t = trimmed(text);
    // Only the typed side is put in capitals, so `word` must be given in capitals. Comparing the
    // lengths first keeps the index inside both texts and stops "TR" from matching "TRUE".
    const auto is = [&](std::string_view word) {
        if (t.size() != word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
            // toupper is undefined for negative values other than EOF, which letters above 127
            // would be where char is signed; hence the cast.
            if (std::toupper(static_cast<unsigned char>(t[i])) != word[i]) {
                return false;
            }
        }
        return true;
    };
    if (is("TRUE") || is("T") || is("Y") || is("YES")) {
        return true;
    }
    if (is("FALSE") || is("F") || is("N") || is("NO")) {
        return false;
    }
    throw EConvertError(quoted(text) + " is not a valid boolean value");
}

// The order in which day, month and year stand in the short date pattern.
std::vector<char> datePartOrder(const std::string& pattern) {
    std::vector<char> order;
    for (char c : pattern) {
        const char part = c == 'd' ? 'd' : c == 'M' ? 'M' : c == 'y' ? 'y' : 0;
        // A run of one letter counts once, even with other characters between: "dd/MM/yyyy" gives
        // d, M, y.
        if (part != 0 && (order.empty() || order.back() != part)) {
            order.push_back(part);
        }
    }
    // The fallback keeps the length at three, which readDate relies on when it indexes the order.
    if (order.size() != 3) {
        order = {'d', 'M', 'y'};
    }
    return order;
}

std::optional<int> readPart(std::string_view digits) {
    // Four digits at most keep the value within 9999, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isValidDate(const Date& date) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays below.
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    // Century years are leap only when divisible by 400: 29 February is valid in 2000 but not in
    // 1900.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    return date.day <= days;
}

Date readDate(const std::string& text, const FormatSettings& settings) {
    const std::string_view t = trimmed(text);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is added too. Empty parts are kept:
    // "1//2024" gives three, and readPart refuses the middle one.
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == settings.dateSeparator) {
            parts.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    }
    const auto invalid = [&] { return EConvertError(quoted(text) + " is not a valid date"); };
    if (parts.size() != 3) {
        throw invalid();
    }
    Date date;
    const std::vector<char> order = datePartOrder(settings.shortDateFormat);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = readPart(parts[i]);
        if (!value) {
            throw invalid();
        }
        if (order[i] == 'd') {
            date.day = *value;
        } else if (order[i] == 'M') {
            date.month = *value;
        } else {
            // The number of digits typed decides, not the value: "49" is 2049 and "50" is 1950,
            // but "0049" stays the year 49.
            date.year = parts[i].size() <= 2 ? (*value < 50 ? 2000 : 1900) + *value : *value;
        }
    }
    if (!isValidDate(date)) {
        throw invalid();
    }
    return date;
}

} // namespace

std::string cellText(const FieldValue& value, const FormatSettings& settings) {
    if (std::holds_alternative<NoValue>(value)) {
        return {};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return valueToText(value, settings);
}

bool isEditableInGrid(const dbase::Field& field) {
    if (field.isCharacter() || field.type == 'L' || field.type == 'D') {
        return true;
    }
    return field.numberKind() != dbase::NumberKind::NotNumeric;
}

FieldValue cellTextToValue(const dbase::Field& field, const std::string& text,
                           const FormatSettings& settings) {
    // Comes before the blank check, so spaces typed into a character field stay text instead of
    // becoming NoValue.
    if (field.isCharacter()) {
        return text;
    }
    // Comes before the blank check, so even a blank text cannot clear a field the grid may not
    // change.
    if (!isEditableInGrid(field)) {
        throw EDatabaseError("Field '" + cp1252::toUtf8(field.name) + "' cannot be modified");
    }
    if (trimmed(text).empty()) {
        return NoValue{};
    }
    if (field.type == 'L') {
        return readBoolean(text);
    }
    if (field.type == 'D') {
        return readDate(text, settings);
    }
    switch (field.numberKind()) {
    case dbase::NumberKind::SmallInteger:
    case dbase::NumberKind::Integer:
        return std::int64_t{textToInteger(text)};
    case dbase::NumberKind::Currency:
        // Currency is counted in whole ten-thousandths: 12.5 becomes 125000.
        return Currency{std::llround(readFloat(text, settings.decimalSeparator) * 10000.0)};
    // NotNumeric does not get here, because isEditableInGrid has refused such fields and the
    // logical and date types have returned.
    default:
        return readFloat(text, settings.decimalSeparator);
    }
}

} // namespace marbete
