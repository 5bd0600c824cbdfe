#pragma once
// A field value as the table engine hands it to the program. Texts are code page 1252 whatever
// the table stores; numbers, dates and logical values keep their type so that the caller decides
// how they become text.
//
// "No value" is what the file says is blank: a Visual FoxPro null flag, an all-blank numeric,
// date or logical field (a logical "?" too), an all-zero date-time. A blank character field is
// the empty text, not "no value".

#include <cstdint>
#include <string>
#include <variant>

namespace marbete::dbase {

struct NoValue {
    bool operator==(const NoValue&) const = default;
};

struct Date {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    bool operator==(const Date&) const = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateTime&) const = default;
};

// FoxPro's currency: a 64-bit count of ten-thousandths.
struct Currency {
    std::int64_t tenThousandths = 0;
    double toDouble() const { return static_cast<double>(tenThousandths) / 10000.0; }
    bool operator==(const Currency&) const = default;
};

// Alternatives: no value, text (1252, trailing blanks removed), integer, floating point,
// currency, logical, date, date-time.
using Value =
    std::variant<NoValue, std::string, std::int64_t, double, Currency, bool, Date, DateTime>;

inline bool isNoValue(const Value& v) {
    return std::holds_alternative<NoValue>(v);
}

} // namespace marbete::dbase
