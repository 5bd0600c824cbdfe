// The program's texts for numbers, amounts, dates and any field value, under given format
// settings: the same on every system.

#include "core/format_settings.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marbete;

namespace {

// ---- float texts

TEST(FloatText, UsesTheSettingsDecimalSeparator) {
    FormatSettings comma;
    comma.decimalSeparator = ',';
    EXPECT_EQ(floatToText(12345.678, comma), "12345,678");
    EXPECT_EQ(floatToText(2.5e-9, comma), "2,5E-9");
}

// ---- currency texts

struct CurrencyCase {
    const char* name;
    std::int64_t tenThousandths;
    int decimals;
    const char* text;
};
void PrintTo(const CurrencyCase& c, std::ostream* out) {
    *out << c.name;
}

class CurrencyTexts : public ::testing::TestWithParam<CurrencyCase> {};

TEST_P(CurrencyTexts, HaveTheCurrencyDecimals) {
    FormatSettings settings;
    settings.currencyDecimals = GetParam().decimals;
    EXPECT_EQ(currencyToText(Currency{GetParam().tenThousandths}, settings), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, CurrencyTexts,
    ::testing::Values(CurrencyCase{"Zero", 0, 2, "0.00"},
                      CurrencyCase{"RoundsDown", 12345, 2, "1.23"},
                      CurrencyCase{"HalfRoundsAway", 12350, 2, "1.24"},
                      CurrencyCase{"NegativeHalfRoundsAway", -12350, 2, "-1.24"},
                      CurrencyCase{"NegativeRoundingToZeroHasNoSign", -1, 2, "0.00"},
                      CurrencyCase{"Cents", 5000, 2, "0.50"},
                      CurrencyCase{"Thousands", 12345678900, 2, "1234567.89"},
                      CurrencyCase{"NoDecimals", 15000, 0, "2"},
                      CurrencyCase{"AllFourDecimals", 1, 4, "0.0001"},
                      CurrencyCase{"MoreDecimalsThanStored", 1, 5, "0.00010"},
                      CurrencyCase{"SmallestAmount", std::numeric_limits<std::int64_t>::min(), 2,
                                   "-922337203685477.58"}),
    [](const auto& info) { return info.param.name; });

// ---- dates and times

struct MomentCase {
    const char* name;
    std::string shortDate;
    char dateSeparator;
    std::string longTime;
    DateTime moment;
    const char* text;
};
void PrintTo(const MomentCase& c, std::ostream* out) {
    *out << c.name;
}

class MomentTexts : public ::testing::TestWithParam<MomentCase> {};

TEST_P(MomentTexts, FollowTheirPatterns) {
    const auto& c = GetParam();
    FormatSettings settings;
    settings.shortDateFormat = c.shortDate;
    settings.dateSeparator = c.dateSeparator;
    settings.longTimeFormat = c.longTime;
    EXPECT_EQ(dateTimeToText(c.moment, settings), c.text);
}

constexpr Date kFifthOfMarch{2024, 3, 5};

INSTANTIATE_TEST_SUITE_P(
    Patterns, MomentTexts,
    ::testing::Values(
        MomentCase{"MidnightShowsOnlyTheDate",
                   "dd/MM/yyyy",
                   '/',
                   "hh:mm:ss",
                   {kFifthOfMarch},
                   "05/03/2024"},
        MomentCase{
            "SeparatorOfTheSettings", "dd/MM/yyyy", '.', "hh:mm:ss", {kFifthOfMarch}, "05.03.2024"},
        MomentCase{"ShortFields", "d/M/yy", '-', "hh:mm:ss", {kFifthOfMarch}, "5-3-24"},
        MomentCase{"DateAndTime",
                   "dd/MM/yyyy",
                   '/',
                   "hh:mm:ss",
                   {kFifthOfMarch, 13, 4, 9},
                   "05/03/2024 13:04:09"},
        MomentCase{"AfternoonOnTwelveHours",
                   "MM/dd/yyyy",
                   '/',
                   "h:mm:ss AMPM",
                   {kFifthOfMarch, 13, 4, 9},
                   "03/05/2024 1:04:09 PM"},
        MomentCase{"HalfPastMidnightOnTwelveHours",
                   "MM/dd/yyyy",
                   '/',
                   "hh:mm:ss AMPM",
                   {kFifthOfMarch, 0, 30, 0},
                   "03/05/2024 12:30:00 AM"},
        MomentCase{"MillisecondsAfterMidnightShowTheTime",
                   "dd/MM/yyyy",
                   '/',
                   "hh:mm:ss",
                   {kFifthOfMarch, 0, 0, 0, 5},
                   "05/03/2024 00:00:00"}),
    [](const auto& info) { return info.param.name; });

// ---- any field value

TEST(ValueText, EachKindHasItsTextForm) {
    const FormatSettings settings;
    EXPECT_EQ(valueToText(std::string("Ca\xF1"
                                      "ada"),
                          settings),
              "Ca\xF1"
              "ada");
    EXPECT_EQ(valueToText(std::int64_t{-42}, settings), "-42");
    EXPECT_EQ(valueToText(2.25, settings), "2.25");
    EXPECT_EQ(valueToText(Currency{25000}, settings), "2.50");
    EXPECT_EQ(valueToText(true, settings), "True");
    EXPECT_EQ(valueToText(false, settings), "False");
    EXPECT_EQ(valueToText(kFifthOfMarch, settings), "05/03/2024");
}

TEST(ValueText, NoValueFailsAsAConversion) {
    try {
        valueToText(NoValue{}, FormatSettings{});
        FAIL() << "no value became a text";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.message(), "Invalid variant type conversion");
    }
}

} // namespace
