// The copy count is read by the program's whole-number rule (its cases are in
// tests/core/integer_text_test.cpp); here, what the quantity field adds: the number it gives and
// the message that shows the operator's text.

#include "label/quantity.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace marbete;

namespace {

TEST(Quantity, IsTheNumberTheTextWrites) {
    EXPECT_EQ(parseQuantity("  3"), 3);
    EXPECT_EQ(parseQuantity("-2"), -2);
    EXPECT_EQ(parseQuantity("$FFFFFFFF"), -1);
}

struct InvalidQuantity {
    const char* name;
    std::string text;
};

class QuantityIsInvalid : public ::testing::TestWithParam<InvalidQuantity> {};

// The message shows the field's whole text, blanks and all, between single quotes.
TEST_P(QuantityIsInvalid, FailsNamingTheWholeText) {
    const std::string& text = GetParam().text;
    try {
        parseQuantity(text);
        FAIL() << "read '" << text << "' as a number";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'" + text + "' is not a valid integer value");
        EXPECT_EQ(error.className(), "EConvertError");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuantityIsInvalid,
    ::testing::Values(InvalidQuantity{"Empty", ""}, InvalidQuantity{"BlanksOnly", "   "},
                      InvalidQuantity{"BlanksAround", "  3 "}, InvalidQuantity{"LeadingTab", "\t3"},
                      InvalidQuantity{"OneAboveLargest", "2147483648"},
                      InvalidQuantity{"NineSignificantHexDigits", "$100000000"},
                      InvalidQuantity{"Fraction", "1.5"}),
    [](const auto& info) { return info.param.name; });

// The field holds code page 1252; the message is UTF-8.
TEST(QuantityMessage, ShowsAccentedTextInUtf8) {
    try {
        parseQuantity("  tr\xE9s\xA0");
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'  trés\u00A0' is not a valid integer value");
    }
}

} // namespace
