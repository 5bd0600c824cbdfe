#include "core/cp1252.h"

#include <gtest/gtest.h>

using namespace marbete;

struct CodecCase {
    const char* name;
    std::string utf8;
    std::string cp1252;
};

class Cp1252RoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Cp1252RoundTrip, ConvertsBothWays) {
    const auto& c = GetParam();
    EXPECT_EQ(cp1252::fromUtf8(c.utf8), c.cp1252);
    EXPECT_EQ(cp1252::toUtf8(c.cp1252), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1252RoundTrip,
    ::testing::Values(CodecCase{"Ascii", "RFC: ALZ9503016K7", "RFC: ALZ9503016K7"},
                      CodecCase{"SpanishLetters", "Impresión Frágil Ñ ü",
                                "Impresi\xF3n Fr\xE1gil \xD1 \xFC"},
                      CodecCase{"EuroAndQuotes", "€ “x” …", "\x80 \x93x\x94 \x85"},
                      CodecCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(Cp1252, CharactersWithoutA1252FormBecomeQuestionMarks) {
    EXPECT_EQ(cp1252::fromUtf8("Жук 😀 ő"), "??? ? ?");
}

TEST(Cp1252, InvalidUtf8BecomesQuestionMarks) {
    EXPECT_EQ(cp1252::fromUtf8("a\xC3"), "a?");
    EXPECT_EQ(cp1252::fromUtf8("\xC0\xAF"), "??"); // overlong encoding of "/"
}
