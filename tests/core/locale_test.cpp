// What the POSIX locale gives the program: the user's regional settings read from it (pinned to
// locales compiled by glibc's localedef), its strftime patterns turned into ours, and float texts
// that no C locale changes. Windows reads its regional settings otherwise (windows/).

#include "core/format_settings.h"

#include "core/pinned_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace marbete;
namespace pin = marbete::testing;
using marbete::testing::PinnedLocale;
using pin::LocaleSource;

namespace {

// ---- the user's regional settings, read from pinned locales

struct RegionalCase {
    const char* name;
    LocaleSource locale;
    FormatSettings expected;
};
void PrintTo(const RegionalCase& c, std::ostream* out) {
    *out << c.name;
}

FormatSettings settings(char thousands, char decimal, int currencyDecimals, std::string symbol,
                        std::string shortDate, char dateSeparator, std::string shortTime,
                        std::string longTime, std::string am, std::string pm, char list) {
    return {thousands,     decimal,   currencyDecimals, symbol, shortDate,
            dateSeparator, shortTime, longTime,         am,     pm,
            list};
}

class RegionalSettings : public ::testing::TestWithParam<RegionalCase> {};

TEST_P(RegionalSettings, AreReadFromTheLocale) {
    const auto& c = GetParam();
    PinnedLocale pinned(c.locale);
    ASSERT_TRUE(pinned.pinned());
    EXPECT_EQ(regionalFormatSettings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, RegionalSettings,
    ::testing::Values(
        // No grouping in the C locale: the separator that is not the decimal one stands in.
        RegionalCase{
            "Posix", pin::kPosix,
            settings(',', '.', 2, "", "MM/dd/yy", '/', "hh:mm", "hh:mm:ss", "AM", "PM", ',')},
        RegionalCase{
            "German", pin::kGerman,
            settings('.', ',', 2, "\x80", "dd/MM/yyyy", '.', "hh:mm", "hh:mm:ss", "", "", ';')},
        RegionalCase{"UnitedStates", pin::kUnitedStates,
                     settings(',', '.', 2, "$", "MM/dd/yyyy", '/', "hh:mm AMPM", "hh:mm:ss AMPM",
                              "AM", "PM", ',')},
        // Digits grouped by a narrow no-break space, which 1252 has only as a no-break space.
        RegionalCase{
            "Mexico", pin::kMexico,
            settings('\xA0', '.', 2, "$", "dd/MM/yy", '/', "hh:mm", "hh:mm:ss", "", "", ',')},
        // A single-byte code set other than 1252: the euro sign is converted, not copied.
        RegionalCase{
            "GermanLatin9", pin::kGermanLatin9,
            settings('.', ',', 2, "\x80", "dd/MM/yyyy", '.', "hh:mm", "hh:mm:ss", "", "", ';')}),
    [](const auto& info) { return info.param.name; });

TEST(RegionalSettingsOfTheUser, DoNotDependOnTheProcessNumberLocale) {
    PinnedLocale pinned(pin::kGerman);
    ASSERT_TRUE(pinned.pinned());
    std::setlocale(LC_NUMERIC, "C"); // as the program keeps it
    EXPECT_EQ(regionalFormatSettings().decimalSeparator, ',');
    EXPECT_STREQ(std::localeconv()->decimal_point, ".") << "the process's locale was changed";
}

// ---- strftime patterns

struct PatternCase {
    const char* name;
    const char* strftime;
    const char* pattern;
    char separator; // what the pattern says, '?' when it names none
};
void PrintTo(const PatternCase& c, std::ostream* out) {
    *out << c.name;
}

class StrftimePatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(StrftimePatterns, BecomeOurPatterns) {
    const auto& c = GetParam();
    char separator = '?';
    EXPECT_EQ(patternFromStrftime(c.strftime, &separator), c.pattern);
    EXPECT_EQ(separator, c.separator);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StrftimePatterns,
    ::testing::Values(PatternCase{"DotsBetweenFields", "%d.%m.%Y", "dd/MM/yyyy", '.'},
                      PatternCase{"IsoDate", "%Y-%m-%d", "yyyy/MM/dd", '-'},
                      PatternCase{"ShortcutD", "%D", "MM/dd/yy", '/'},
                      PatternCase{"ShortcutF", "%F", "yyyy/MM/dd", '-'},
                      PatternCase{"UnpaddedFlags", "%e/%-m/%y", "d/MM/yy", '/'},
                      PatternCase{"TrailingDot", "%Y. %m. %d.", "yyyy/ MM/ dd/", '.'},
                      PatternCase{"DayNamesDropped", "%a %d %b %Y", " dd  yyyy", '?'}),
    [](const auto& info) { return info.param.name; });

// ---- float texts

struct FloatCase {
    const char* name;
    double value;
    const char* text;
};
void PrintTo(const FloatCase& c, std::ostream* out) {
    *out << c.name;
}

class FloatTexts : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTexts, FollowTheGeneralFormat) {
    // The C locale's decimal comma must not leak into the program's own separator.
    PinnedLocale pinned(pin::kGerman);
    ASSERT_TRUE(pinned.pinned());
    EXPECT_EQ(floatToText(GetParam().value, FormatSettings{}), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatTexts,
    ::testing::Values(FloatCase{"Zero", 0.0, "0"}, FloatCase{"NegativeZero", -0.0, "0"},
                      FloatCase{"Integer", 42, "42"}, FloatCase{"NegativeFraction", -1.5, "-1.5"},
                      FloatCase{"BinaryNoise", 0.1 + 0.2, "0.3"},
                      FloatCase{"Third", 1.0 / 3, "0.333333333333333"},
                      FloatCase{"TwoThirdsRounded", 2.0 / 3, "0.666666666666667"},
                      FloatCase{"FifteenIntegerDigits", 123456789012345.0, "123456789012345"},
                      FloatCase{"SixteenIntegerDigits", 1e15, "1E15"},
                      FloatCase{"RoundsUpToSixteenDigits", 999999999999999.9, "1E15"},
                      FloatCase{"LargeWithFraction", 1.5e20, "1.5E20"},
                      FloatCase{"TenThousandth", 0.0001, "0.0001"},
                      FloatCase{"HundredThousandth", 0.00001, "1E-5"},
                      FloatCase{"SmallNegative", -1.23e-7, "-1.23E-7"},
                      FloatCase{"HugeExponent", 1e100, "1E100"},
                      FloatCase{"Money", 1234.5, "1234.5"},
                      FloatCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "NAN"},
                      FloatCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-INF"}),
    [](const auto& info) { return info.param.name; });

} // namespace
