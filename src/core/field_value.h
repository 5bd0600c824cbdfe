#pragma once
// The value of a customer field as the label reads it: no value, a text (code page 1252), or a
// value of another type that the reader turns into text itself.

#include <cstdint>
#include <string>
#include <variant>

namespace marbete {

struct Date {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct DateTime {
    Date date;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Currency {
    std::int64_t tenThousandths = 0;   // four decimal places, as the file stores it
    friend bool operator==(const Currency&, const Currency&) = default;
};

using NoValue = std::monostate;
using FieldValue =
    std::variant<NoValue, std::string, std::int64_t, double, Currency, bool, Date, DateTime>;

} // namespace marbete
