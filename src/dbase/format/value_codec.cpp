/*
 * Translates between the raw bytes of one field in a table record and a typed Value, and compares
 * stored numbers in place. decodeValue() and encodeValue() dispatch on the field's type letter to
 * helpers for numbers, dates, text and memos, and the null flags live in a separate stretch of the
 * same record. Reading is lenient: bytes that make no sense give NoValue. Writing is strict: a
 * value that cannot be stored throws, and the helpers test it before they touch the record, so a
 * refused value leaves the record as it was.
 */
#include "dbase/format/value_codec.h"

#include "core/error.h"
#include "dbase/format/byte_order.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace marbete::dbase::detail {
namespace {

// Day 0 lies below this limit, and day 0 is what encodeDate() and blankRecord() leave in an empty
// date-time field, so such a field decodes to no value.
constexpr std::int64_t kFirstJulianDay = 1;      // 4713 BC
constexpr std::int64_t kLastJulianDay = 5373484; // 31 December 9999
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

std::string_view bytesOf(const Field& field, const unsigned char* record) {
    return {reinterpret_cast<const char*>(record + field.offset),
            static_cast<std::size_t>(field.length)};
}

bool isPad(char c) {
    return c == ' ' || c == '\0';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isPad(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isPad(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Leading blanks are part of a character value, so only the right end is cut here; trimmed()
// serves the numeric texts, which are padded on the left.
std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && isPad(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Flags are packed eight to a byte, lowest bit first: bit 10 is bit 2 of the second flag byte. A
// negative bit or offset means that there is no such flag, which reads as not set and makes
// setNullFlag() do nothing.
bool nullFlagSet(const Layout& layout, const unsigned char* record, int bit) {
    if (bit < 0 || layout.nullFlagsOffset < 0) {
        return false;
    }
    return (record[layout.nullFlagsOffset + bit / 8] >> (bit % 8)) & 1;
}

void setNullFlag(const Layout& layout, unsigned char* record, int bit, bool on) {
    if (bit < 0 || layout.nullFlagsOffset < 0) {
        return;
    }
    unsigned char& byte = record[layout.nullFlagsOffset + bit / 8];
    auto mask = static_cast<unsigned char>(1u << (bit % 8));
    byte = on ? (byte | mask) : (byte & ~mask);
}

// The number a numeric text holds: integer when it has no fraction, else floating point.
// Blank or unreadable text (e.g. the "*****" of an overflow) holds none.
std::variant<NoValue, std::int64_t, double> parseNumber(std::string_view text) {
    text = trimmed(text);
    // std::from_chars accepts a leading minus but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return NoValue{};
    }
    std::int64_t whole = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    // The integer must use up the whole text. "12.50" stops at the point and
    // "99999999999999999999" overflows 64 bits; both go on to the floating-point attempt below.
    if (error == std::errc() && end == text.data() + text.size()) {
        return whole;
    }
    std::string copy(text);
    for (char& c : copy) {
        c = c == ',' ? '.' : c; // some writers follow a locale with decimal commas
    }
    double real = 0;
    auto [end2, error2] = std::from_chars(copy.data(), copy.data() + copy.size(), real);
    if (error2 == std::errc() && end2 == copy.data() + copy.size()) {
        return real;
    }
    return NoValue{};
}

Value decodeNumeric(const Field& field, std::string_view bytes) {
    auto number = parseNumber(bytes);
    if (auto* whole = std::get_if<std::int64_t>(&number)) {
        // Integers come only from N fields without decimals. "5" in an F field, or in an N field
        // with two decimals, becomes 5.0, the same kind of value as its neighbour "5.25".
        if (field.decimals == 0 && field.type == 'N') {
            return *whole;
        }
        return static_cast<double>(*whole);
    }
    if (auto* real = std::get_if<double>(&number)) {
        return *real;
    }
    return NoValue{};
}

Value decodeDate(std::string_view bytes) {
    if (bytes.size() < 8) {
        return NoValue{};
    }
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            char c = bytes[at];
            // An empty date is stored as eight spaces, so it leaves here as no value.
            if (c < '0' || c > '9') {
                return NoValue{};
            }
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) {
        return NoValue{};
    }
    return Date{parts[0], parts[1], parts[2]};
}

Value decodeLogical(char c) {
    switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return NoValue{};
    }
}

Value decodeDateTime(const unsigned char* p) {
    std::int64_t day = le32s(p);
    std::int64_t ms = le32s(p + 4);
    if (day < kFirstJulianDay || day > kLastJulianDay || ms < 0 || ms >= kMillisecondsPerDay) {
        return NoValue{};
    }
    // Visual FoxPro keeps whole seconds but stores them through a floating-point fraction of
    // the day, often a millisecond short (08:30:00 as 30 599 999): the nearest second is meant.
    ms = (ms + 500) / 1000 * 1000;
    // Rounding can reach the end of the day: 86 399 999 becomes 86 400 000, which is midnight of
    // the next day. The last day allowed has no successor, so there the time falls back to
    // 23:59:59.
    if (ms == kMillisecondsPerDay) {
        if (day == kLastJulianDay) {
            ms -= 1000;
        } else {
            ++day;
            ms = 0;
        }
    }
    DateTime t;
    t.date = dateOfJulianDay(day);
    t.hour = static_cast<int>(ms / 3'600'000);
    t.minute = static_cast<int>(ms / 60'000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    // Zero after the rounding above, which leaves ms a multiple of 1000.
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

Value decodeMemo(const Field& field, std::string_view bytes, const CodecContext& context) {
    // A memo that points nowhere is empty text, like a blank character field; one whose file is
    // missing or whose block lies outside it has no value.
    if (!context.memo || field.type != 'M') {
        return NoValue{};
    }
    std::uint64_t block = 0;
    if (context.layout.binaryMemoPointers() && field.length == 4) {
        // Going through an unsigned 32-bit type keeps a pointer of 2^31 or more from being
        // sign-extended into a huge 64-bit block number.
        block =
            static_cast<std::uint32_t>(le32s(reinterpret_cast<const unsigned char*>(bytes.data())));
    } else {
        auto number = parseNumber(bytes);
        if (std::holds_alternative<NoValue>(number)) {
            // Blank pointer text means an empty memo, while text such as "****" points nowhere
            // readable and gives no value.
            return trimmed(bytes).empty() ? Value(std::string()) : Value(NoValue{});
        }
        auto* whole = std::get_if<std::int64_t>(&number);
        if (whole == nullptr || *whole < 0) {
            return NoValue{};
        }
        block = static_cast<std::uint64_t>(*whole);
    }
    if (block == 0) {
        return std::string();
    }
    auto text = context.memo->read(block);
    if (!text) {
        return NoValue{};
    }
    return context.codePage.toCp1252(*text);
}

Value decodeVarChar(const Field& field, std::string_view bytes, const unsigned char* record,
                    const CodecContext& context) {
    if (field.type == 'Q') {
        return NoValue{}; // binary: no text
    }
    // A set flag means that the text is shorter than the field and that the last byte holds its
    // length: "abc" in a field of 10 bytes has 3 in the tenth. A length larger than the bytes
    // before it is capped. With the flag clear the text may fill the field, last byte included.
    // encodeText() writes the same form.
    if (nullFlagSet(context.layout, record, field.varLengthBit)) {
        std::size_t used = static_cast<unsigned char>(bytes.back());
        return context.codePage.toCp1252(bytes.substr(0, std::min(used, bytes.size() - 1)));
    }
    return context.codePage.toCp1252(trimmedRight(bytes));
}

} // namespace

// Integer arithmetic that treats January and February as the last months of the year before: a is
// -1 for them and 0 for the other months. Each division drops its fraction on purpose, so
// regrouping the terms changes the result. 1 January 2000 gives 2483334 + 336 - 51 + 1 - 32075 =
// 2451545.
std::int64_t julianDay(const Date& date) {
    std::int64_t y = date.year, m = date.month, d = date.day;
    std::int64_t a = (m - 14) / 12;
    return (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
           (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
}

// The inverse of julianDay(), peeling off centuries (n), then years (i), then months (j) of a year
// that starts in March. For 2451545, n is 68, i is 99 and j is 11; l then becomes 1, which moves
// the month to January and the year from 1999 to 2000. Here too the truncating divisions must keep
// their order.
Date dateOfJulianDay(std::int64_t day) {
    std::int64_t l = day + 68569;
    std::int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    std::int64_t j = 80 * l / 2447;
    std::int64_t d = l - 2447 * j / 80;
    l = j / 11;
    std::int64_t m = j + 2 - 12 * l;
    std::int64_t y = 100 * (n - 49) + i + l;
    return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

Value decodeValue(const Field& field, const unsigned char* record, const CodecContext& context) {
    // The flag has to be tested before the bytes: a null integer field holds zeros, which would
    // otherwise read as the number 0.
    if (field.nullable && nullFlagSet(context.layout, record, field.nullBit)) {
        return NoValue{};
    }
    std::string_view bytes = bytesOf(field, record);
    const unsigned char* p = record + field.offset;
    switch (field.type) {
    case 'C':
        return context.codePage.toCp1252(trimmedRight(bytes));
    case 'N':
    case 'F':
        return decodeNumeric(field, bytes);
    case 'D':
        return decodeDate(bytes);
    case 'L':
        return decodeLogical(bytes[0]);
    case 'I':
        // The binary types have a fixed width, so a field declared with another length has no
        // value instead of being read past its end.
        return field.length == 4 ? Value(std::int64_t{le32s(p)}) : Value(NoValue{});
    case 'Y':
        return field.length == 8 ? Value(Currency{le64s(p)}) : Value(NoValue{});
    case 'T':
        return field.length == 8 ? decodeDateTime(p) : Value(NoValue{});
    case 'B':
        // The letter B means an 8-byte double in Visual FoxPro and a memo pointer elsewhere;
        // encodeValue() and blankRecord() make the same distinction.
        if (context.layout.dialect == Dialect::VisualFoxPro && field.length == 8) {
            return leDouble(p);
        }
        return NoValue{}; // a dBASE binary memo
    case 'V':
    case 'Q':
        return decodeVarChar(field, bytes, record, context);
    case 'M':
    case 'G':
    case 'P':
    case 'W':
        return decodeMemo(field, bytes, context);
    default:
        return NoValue{};
    }
}

namespace {

std::string refusal(const std::string& fileName, const Field& field, const std::string& why) {
    return "Table " + fileName + ", field " + field.name + ": " + why + ".";
}

// [[noreturn]] lets callers go on without a return after a refusal, as at the end of numberFrom(),
// and makes code after a failed check unreachable.
[[noreturn]] void refuse(const std::string& fileName, const Field& field, const std::string& why) {
    throw EDBEngineError(refusal(fileName, field, why));
}

const char* kindName(const Value& value) {
    static const char* const names[] = {
        "no value",          "a text",          "an integer", "a number",
        "a currency amount", "a logical value", "a date",     "a date-time"};
    // index() picks the entry, so the names must stay in the order of Value's alternatives.
    return names[value.index()];
}

// A number for a numeric field, from any value that is one (a text is parsed).
std::variant<NoValue, std::int64_t, double>
numberFrom(const Value& value, const std::string& fileName, const Field& field) {
    if (auto* whole = std::get_if<std::int64_t>(&value)) {
        return *whole;
    }
    if (auto* real = std::get_if<double>(&value)) {
        if (!std::isfinite(*real)) {
            refuse(fileName, field, "the number is not finite");
        }
        return *real;
    }
    if (auto* money = std::get_if<Currency>(&value)) {
        return money->toDouble();
    }
    if (auto* text = std::get_if<std::string>(&value)) {
        auto number = parseNumber(*text);
        // Blank text counts as no value and clears the field; text is refused when it holds
        // something that does not parse, such as "12x".
        if (std::holds_alternative<NoValue>(number) && !trimmed(*text).empty()) {
            refuse(fileName, field, "'" + *text + "' is not a number");
        }
        return number;
    }
    if (std::holds_alternative<NoValue>(value)) {
        return NoValue{};
    }
    // Logical values, dates and date-times end up here.
    refuse(fileName, field, std::string("a numeric field cannot hold ") + kindName(value));
}

// The text must not be longer than width: the subtraction below would wrap around and the copy
// would leave the field. encodeNumeric() and encodeText() check the length before they call.
void putText(unsigned char* at, std::size_t width, std::string_view text, bool rightAligned) {
    std::memset(at, ' ', width);
    std::memcpy(at + (rightAligned ? width - text.size() : 0), text.data(), text.size());
}

void encodeNumeric(const Field& field, const Value& value, unsigned char* at,
                   const std::string& fileName) {
    auto number = numberFrom(value, fileName, field);
    auto width = static_cast<std::size_t>(field.length);
    if (std::holds_alternative<NoValue>(number)) {
        std::memset(at, ' ', width);
        return;
    }
    char text[400];
    int written;
    // An integer keeps all its digits only when the field has no decimals. With two decimals 7
    // goes through a double and is written as "7.00".
    if (auto* whole = std::get_if<std::int64_t>(&number); whole && field.decimals == 0) {
        written = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(*whole));
    } else {
        double real = whole ? static_cast<double>(*whole) : std::get<double>(number);
        written = std::snprintf(text, sizeof text, "%.*f", field.decimals, real);
    }
    // snprintf returns the length the whole number needs, even if the buffer cut it short, so the
    // comparison holds for huge values too. In a field of 5 characters with 2 decimals 12.5 fits
    // as "12.50", while 123.5 needs 6 characters and is refused, not shortened.
    if (written < 0 || static_cast<std::size_t>(written) > width) {
        refuse(fileName, field,
               "the number " + std::string(text) + " does not fit its " +
                   std::to_string(field.length) + " characters");
    }
    putText(at, width, std::string_view(text, static_cast<std::size_t>(written)), true);
}

void encodeBinary(const Field& field, const Value& value, unsigned char* at,
                  const std::string& fileName) {
    auto number = numberFrom(value, fileName, field);
    // Zeros are the blank form of these fields. In a field that is not nullable they read back as
    // the number 0, since no flag tells the two apart.
    if (std::holds_alternative<NoValue>(number)) {
        std::memset(at, 0, static_cast<std::size_t>(field.length));
        return;
    }
    auto* whole = std::get_if<std::int64_t>(&number);
    double real = whole ? static_cast<double>(*whole) : std::get<double>(number);
    switch (field.type) {
    case 'I': {
        std::int64_t n = whole ? *whole : std::llround(real);
        // A floating-point value is accepted when it is whole: 2.0 is stored as 2, 2.5 is refused
        // and not rounded.
        if (!whole && real != std::floor(real)) {
            refuse(fileName, field, "an integer field cannot hold a fraction");
        }
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max()) {
            refuse(fileName, field, "the number " + std::to_string(n) + " is out of range");
        }
        putLe(at, static_cast<std::uint32_t>(n), 4);
        return;
    }
    case 'Y': {
        std::int64_t units;
        // numberFrom() has already turned the amount into a double, so the units are taken from
        // the original value to stay exact.
        if (auto* money = std::get_if<Currency>(&value)) {
            // The limits keep the multiplication by 10000 within 64 bits. An integer beyond them
            // also fails the next test and is refused.
            units = money->tenThousandths;
        } else if (whole && *whole < INT64_MAX / 10000 && *whole > INT64_MIN / 10000) {
            // Amounts are stored as a count of ten-thousandths: 12 becomes 120000, and 12.5 in the
            // branch below becomes 125000.
            units = *whole * 10000;
        } else if (std::fabs(real) < 9.2e14) {
            units = std::llround(real * 10000.0);
        } else {
            refuse(fileName, field, "the amount is out of range");
        }
        putLe(at, static_cast<std::uint64_t>(units), 8);
        return;
    }
    default: // 'B'
        putDouble(at, real);
        return;
    }
}

void encodeDate(const Field& field, const Value& value, unsigned char* at,
                const std::string& fileName) {
    const Date* date = std::get_if<Date>(&value);
    // Both field types take a Date or a DateTime. A D field drops the time of a DateTime, and a T
    // field stores a plain Date as midnight.
    if (auto* stamp = std::get_if<DateTime>(&value)) {
        date = &stamp->date;
    }
    if (std::holds_alternative<NoValue>(value)) {
        // The blank form differs by type, and each one decodes to no value: spaces fail the digit
        // test of decodeDate(), and zeros give day 0, which decodeDateTime() rejects.
        std::memset(at, field.type == 'T' ? 0 : ' ', static_cast<std::size_t>(field.length));
        return;
    }
    if (date == nullptr) {
        refuse(fileName, field, std::string("a date field cannot hold ") + kindName(value));
    }
    // The year limits also keep the text of a D field at exactly eight characters, the number that
    // is copied below.
    if (date->year < 1 || date->year > 9999 || date->month < 1 || date->month > 12 ||
        date->day < 1 || date->day > 31) {
        refuse(fileName, field, "the date is not valid");
    }
    if (field.type == 'D') {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", date->year, date->month, date->day);
        std::memcpy(at, text, 8);
        return;
    }
    std::int64_t ms = 0;
    if (auto* stamp = std::get_if<DateTime>(&value)) {
        ms =
            ((stamp->hour * 60LL + stamp->minute) * 60 + stamp->second) * 1000 + stamp->millisecond;
        // The limit is on the total: 24:00:00 makes 86 400 000 and is refused, so decodeDateTime()
        // accepts what is written here.
        if (ms < 0 || ms >= kMillisecondsPerDay) {
            refuse(fileName, field, "the time is not valid");
        }
    }
    putLe(at, static_cast<std::uint32_t>(julianDay(*date)), 4);
    putLe(at + 4, static_cast<std::uint32_t>(ms), 4);
}

void encodeText(const Field& field, const Value& value, unsigned char* record,
                const CodecContext& context, const std::string& fileName) {
    unsigned char* at = record + field.offset;
    auto width = static_cast<std::size_t>(field.length);
    if (std::holds_alternative<NoValue>(value)) {
        std::memset(at, ' ', width);
        return;
    }
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        refuse(fileName, field, std::string("a character field cannot hold ") + kindName(value));
    }
    auto converted = context.codePage.fromCp1252(*text);
    if (!converted) {
        throw EDBEngineError(unstorableTextRefusal(fileName, field, context.codePage.number()));
    }
    // Room is measured on the converted bytes, since these are what the field stores; the messages
    // count the characters of the text as given.
    const std::string& stored = *converted;
    std::size_t room = field.type == 'V' ? width - 1 : width;
    if (stored.size() > room && field.type != 'V') {
        refuse(fileName, field,
               "the text of " + std::to_string(text->size()) + " characters does not fit its " +
                   std::to_string(width));
    }
    if (field.type == 'V') {
        if (stored.size() > width) {
            refuse(fileName, field,
                   "the text of " + std::to_string(text->size()) + " characters does not fit its " +
                       std::to_string(width));
        }
        // A text as long as the field leaves no byte for its length, so the flag is cleared and
        // the text takes the whole width. A shorter one sets the flag and puts its length into the
        // last byte, after the spaces are laid down so that they do not overwrite it.
        bool shorter = stored.size() < width;
        setNullFlag(context.layout, record, field.varLengthBit, shorter);
        std::memset(at, ' ', width);
        std::memcpy(at, stored.data(), stored.size());
        if (shorter) {
            at[width - 1] = static_cast<unsigned char>(stored.size());
        }
        return;
    }
    putText(at, width, stored, false);
}

} // namespace

std::string unstorableTextRefusal(const std::string& fileName, const Field& field, int codePage) {
    return refusal(fileName, field,
                   "the text holds a character that the table's code page " +
                       std::to_string(codePage) + " cannot store");
}

void encodeValue(const Field& field, const Value& value, unsigned char* record,
                 const CodecContext& context, const std::string& fileName) {
    unsigned char* at = record + field.offset;
    bool isNull = std::holds_alternative<NoValue>(value);
    switch (field.type) {
    case 'C':
    case 'V':
        encodeText(field, value, record, context, fileName);
        break;
    case 'N':
    case 'F':
        encodeNumeric(field, value, at, fileName);
        break;
    case 'L':
        // No value is written as a space, which decodeLogical() reads back as no value.
        if (!isNull && !std::holds_alternative<bool>(value)) {
            refuse(fileName, field, std::string("a logical field cannot hold ") + kindName(value));
        }
        *at = isNull ? ' ' : (std::get<bool>(value) ? 'T' : 'F');
        break;
    case 'D':
    case 'T':
        encodeDate(field, value, at, fileName);
        break;
    case 'I':
    case 'Y':
    case 'B':
        if (field.type == 'B' && context.layout.dialect != Dialect::VisualFoxPro) {
            refuse(fileName, field, "memo fields cannot be changed by this program");
        }
        encodeBinary(field, value, at, fileName);
        break;
    default:
        refuse(fileName, field, "memo and binary fields cannot be changed by this program");
    }
    // Runs after the field's bytes are written, so a refusal above leaves the flag alone. A real
    // value must clear the flag, or decodeValue() would go on reporting the field as null.
    if (field.nullable) {
        setNullFlag(context.layout, record, field.nullBit, isNull);
    }
}

void blankRecord(const Layout& layout, unsigned char* record) {
    // Spaces come first, as the blank form of text fields and of the record's deletion mark; the
    // loop then overwrites the fields whose blank form is zeros.
    std::memset(record, ' ', layout.recordLength);
    for (const Field& field : layout.fields) {
        bool binary = std::strchr("IYTBQ", field.type) != nullptr ||
                      (layout.binaryMemoPointers() && std::strchr("MGPW", field.type));
        // Outside Visual FoxPro a B field is a memo pointer kept as text, so it stays filled with
        // spaces.
        if (field.type == 'B' && layout.dialect != Dialect::VisualFoxPro) {
            binary = false;
        }
        if (binary) {
            std::memset(record + field.offset, 0, static_cast<std::size_t>(field.length));
        }
    }
    // The spaces above would otherwise act as flags: 0x20 has bit 5 set, so a field using that bit
    // would start out null.
    if (layout.nullFlagsOffset >= 0) {
        std::memset(record + layout.nullFlagsOffset, 0,
                    static_cast<std::size_t>(layout.nullFlagsLength));
    }
}

// A null field or blank numeric text equals no number, not even 0. Keeping the search number an
// integer makes the comparison with I, Y and whole N or F values exact, where the double overload
// would round beyond 2^53.
bool numberEquals(const Field& field, const unsigned char* record, const Layout& layout,
                  std::int64_t number) {
    if (field.nullable && nullFlagSet(layout, record, field.nullBit)) {
        return false;
    }
    const unsigned char* p = record + field.offset;
    switch (field.type) {
    case 'I':
        return field.length == 4 && le32s(p) == number;
    case 'Y':
        // The search number is scaled to ten-thousandths, so 12 matches a stored 120000; a number
        // too large to scale cannot be in the field and matches nothing.
        return field.length == 8 && number < INT64_MAX / 10000 && number > INT64_MIN / 10000 &&
               le64s(p) == number * 10000;
    case 'B':
        return field.length == 8 && leDouble(p) == static_cast<double>(number);
    case 'N':
    case 'F': {
        auto stored = parseNumber(bytesOf(field, record));
        if (auto* whole = std::get_if<std::int64_t>(&stored)) {
            return *whole == number;
        }
        // Text with decimals is parsed as a double, so "7.00" equals 7.
        if (auto* real = std::get_if<double>(&stored)) {
            return *real == static_cast<double>(number);
        }
        return false;
    }
    default:
        return false;
    }
}

// Follows the integer overload type by type, for search numbers that may have a fraction.
bool numberEquals(const Field& field, const unsigned char* record, const Layout& layout,
                  double number) {
    if (field.nullable && nullFlagSet(layout, record, field.nullBit)) {
        return false;
    }
    const unsigned char* p = record + field.offset;
    switch (field.type) {
    case 'I':
        return field.length == 4 && static_cast<double>(le32s(p)) == number;
    case 'Y':
        // The number is rounded to the nearest ten-thousandth before comparing, as encodeBinary()
        // does when storing, so an amount written from a double is found again by that double. The
        // limit keeps the scaled number within 64 bits.
        return field.length == 8 && std::fabs(number) < 9.2e14 &&
               le64s(p) == std::llround(number * 10000.0);
    case 'B':
        return field.length == 8 && leDouble(p) == number;
    case 'N':
    case 'F': {
        auto stored = parseNumber(bytesOf(field, record));
        if (auto* whole = std::get_if<std::int64_t>(&stored)) {
            return static_cast<double>(*whole) == number;
        }
        if (auto* real = std::get_if<double>(&stored)) {
            return *real == number;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace marbete::dbase::detail
