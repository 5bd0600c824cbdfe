#include "label/quantity.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace marbete;

namespace {

struct ValidQuantity {
    const char* name;
    std::string text;
    std::int32_t value;
};

class QuantityReadsAs : public ::testing::TestWithParam<ValidQuantity> {};

TEST_P(QuantityReadsAs, TheNumberItWrites) {
    EXPECT_EQ(ParseQuantity(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, QuantityReadsAs,
    ::testing::Values(ValidQuantity{"Plain", "3", 3}, ValidQuantity{"AfterTwoBlanks", "  3", 3},
                      ValidQuantity{"PlusSign", "+3", 3}, ValidQuantity{"LeadingZeros", "003", 3},
                      ValidQuantity{"Zero", "0", 0}, ValidQuantity{"MinusZero", "-0", 0},
                      ValidQuantity{"Negative", "-2", -2},
                      ValidQuantity{"BlanksBeforeSign", "  -2", -2},
                      ValidQuantity{"AboveSixteenBits", "65537", 65537},
                      ValidQuantity{"Largest", "2147483647", 2147483647},
                      ValidQuantity{"Smallest", "-2147483648", INT32_MIN},
                      ValidQuantity{"LargestWithManyZeros", "000000000002147483647", 2147483647}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, QuantityReadsAs,
    ::testing::Values(
        ValidQuantity{"DollarUpperCase", "$1A", 26}, ValidQuantity{"SmallXLowerCase", "x1a", 26},
        ValidQuantity{"CapitalX", "X1a", 26}, ValidQuantity{"ZeroSmallX", "0x1A", 26},
        ValidQuantity{"ZeroCapitalX", "0X1A", 26}, ValidQuantity{"AfterBlanks", "   $1A", 26},
        ValidQuantity{"AllDigitsSetIsMinusOne", "$FFFFFFFF", -1},
        ValidQuantity{"LargestPattern", "$7FFFFFFF", 2147483647},
        ValidQuantity{"SignBitOnly", "$80000000", INT32_MIN},
        ValidQuantity{"LeadingZerosAreFree", "0x0000000012345678", 0x12345678},
        ValidQuantity{"ZeroDigit", "$0", 0}, ValidQuantity{"MixedCaseDigits", "$aBcDeF", 0xABCDEF}),
    [](const auto& info) { return info.param.name; });

struct InvalidQuantity {
    const char* name;
    std::string text;
};

class QuantityIsInvalid : public ::testing::TestWithParam<InvalidQuantity> {};

// The message shows the field's whole text, blanks and all, between single quotes.
TEST_P(QuantityIsInvalid, FailsNamingTheWholeText) {
    const std::string& text = GetParam().text;
    try {
        ParseQuantity(text);
        FAIL() << "read '" << text << "' as a number";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'" + text + "' is not a valid integer value");
        EXPECT_EQ(error.className(), "EConvertError");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityIsInvalid,
    ::testing::Values(
        InvalidQuantity{"Empty", ""}, InvalidQuantity{"BlanksOnly", "   "},
        InvalidQuantity{"TrailingBlank", "3 "}, InvalidQuantity{"LeadingTab", "\t3"},
        InvalidQuantity{"TrailingTab", "3\t"}, InvalidQuantity{"BlankAfterSign", "- 3"},
        InvalidQuantity{"LoneMinus", "-"}, InvalidQuantity{"LonePlus", "+"},
        InvalidQuantity{"TwoSigns", "+-3"}, InvalidQuantity{"OneAboveLargest", "2147483648"},
        InvalidQuantity{"OneBelowSmallest", "-2147483649"},
        InvalidQuantity{"FarOutOfRange", "99999999999999999999999"},
        InvalidQuantity{"Fraction", "1.5"}, InvalidQuantity{"ThousandsSeparator", "1,000"},
        InvalidQuantity{"Exponent", "1e3"}, InvalidQuantity{"LetterAfterDigits", "3a"},
        InvalidQuantity{"LoneDollar", "$"}, InvalidQuantity{"LoneX", "x"},
        InvalidQuantity{"ZeroXWithoutDigits", "0x"}, InvalidQuantity{"MinusBeforeDollar", "-$1A"},
        InvalidQuantity{"PlusBeforeZeroX", "+0x1A"}, InvalidQuantity{"SignAfterPrefix", "$-1"},
        InvalidQuantity{"NineSignificantHexDigits", "$100000000"},
        InvalidQuantity{"NonHexDigit", "$1G"}, InvalidQuantity{"TrailingBlankAfterHex", "0x1A "},
        InvalidQuantity{"TwoPrefixes", "x$1"}, InvalidQuantity{"DoubleZeroBeforeX", "00x1A"},
        InvalidQuantity{"EmbeddedNul", std::string("3\0", 2)}),
    [](const auto& info) { return info.param.name; });

// The field holds code page 1252; the message is UTF-8.
TEST(QuantityMessage, ShowsAccentedTextInUtf8) {
    try {
        ParseQuantity("  tr\xE9s\xA0");
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'  trés\u00A0' is not a valid integer value");
    }
}

} // namespace
