#pragma once
// The value of a field, as the table engine hands it out and the rest of the program uses it: no
// value, a text (code page 1252), or a value of another type that the reader turns into text
// itself.

#include <cstdint>
#include <string>
#include <variant>

namespace marbete {

struct Date {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    friend bool operator==(const Date&, const Date&) = default;
};

struct DateTime {
    Date date;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A 64-bit count of ten-thousandths: four decimal places, as FoxPro's currency fields store it.
struct Currency {
    std::int64_t tenThousandths = 0;
    double toDouble() const { return static_cast<double>(tenThousandths) / 10000.0; }
    friend bool operator==(const Currency&, const Currency&) = default;
};

using NoValue = std::monostate;
// Alternatives: no value, text, integer, floating point, currency, logical, date, date-time.
using FieldValue =
    std::variant<NoValue, std::string, std::int64_t, double, Currency, bool, Date, DateTime>;

} // namespace marbete
