// Key and FOR expressions of index tags evaluated on a record's bytes, the key bytes each tag
// layout stores, and the expressions refused with their reason.

#include "core/error.h"
#include "dbase/format/value_codec.h"
#include "dbase/index/index_key.h"
#include "dbase/index/key_expression.h"
#include "dbase/index/tag_key.h"

#include <gtest/gtest.h>

namespace marbete::dbase {
namespace {

// NOMBRE C20, CIUDAD C15, SALDO N10.2, NUMERO I, ALTA D, ACTIVO L, BAJA D, NOTAS M.
const std::vector<Field> kFields = {
    {"NOMBRE", 'C', 20, 0, 1}, {"CIUDAD", 'C', 15, 0, 21}, {"SALDO", 'N', 10, 2, 36},
    {"NUMERO", 'I', 4, 0, 46}, {"ALTA", 'D', 8, 0, 50},    {"ACTIVO", 'L', 1, 0, 58},
    {"BAJA", 'D', 8, 0, 59},   {"NOTAS", 'M', 10, 0, 67},
};

// The pieces must match kFields in order and width, since the last number of each field there is
// its offset in this string. The deletion flag takes byte 0, NOMBRE bytes 1 to 20 (12 letters and
// 8 blanks), CIUDAD starts at 21, and so on to 77 bytes in all. A piece of the wrong length shifts
// every field after it.
std::string record(bool deleted = false) {
    std::string r = deleted ? "*" : " ";
    r += std::string("Garc\xED"
                     "a L\xF3"
                     "pez") +
         std::string(8, ' ');                // NOMBRE, code page 1252
    r += "Madrid         ";                  // CIUDAD
    r += "   -123.45";                       // SALDO
    // The explicit length keeps the zero bytes, at which a plain C string would end. The low byte
    // comes first, so 2A 00 00 00 is 42.
    r += std::string("\x2A\x00\x00\x00", 4); // NUMERO 42
    r += "20240131";                         // ALTA
    r += "T";                                // ACTIVO
    r += "        ";                         // BAJA (empty)
    r += "          ";                       // NOTAS
    return r;
}

// expected holds the whole key, trailing blanks included, because its size also serves as the
// expected width. Field padding counts as text: RIGHT(CIUDAD,4) gives four blanks, and
// SUBS(CIUDAD,11) gives the five blanks at positions 11 to 15.
struct ExpressionCase {
    const char* name;
    const char* expression;
    std::string expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the struct's bytes.
void PrintTo(const ExpressionCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyExpressionValue : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(KeyExpressionValue, GivesTheKeyText) {
    const ExpressionCase& c = GetParam();
    // Type and width are known from parsing against the field list alone; only evaluate needs a
    // record.
    const KeyExpression e = KeyExpression::parse(c.expression, kFields);
    ASSERT_EQ(e.type(), KeyValueType::Character);
    const KeyValue value = e.evaluate(record());
    EXPECT_EQ(value.text, c.expected);
    EXPECT_EQ(e.width(), c.expected.size()) << "the declared width is the key's length";
}

// STR is the least obvious function here. Without arguments it gives 10 characters and no
// decimals, so -123.45 becomes "-123" after six blanks. With (6,2) the full "-123.45" needs 7
// characters, so one decimal is dropped and the rest rounded to "-123.5". With no decimals left to
// drop, -123450 in 5 characters becomes stars. The "-" operator moves the left side's trailing
// blanks to the end: "Madrid" and "Gar" are joined and 9 blanks follow, keeping the width of 15 +
// 3.
INSTANTIATE_TEST_SUITE_P(
    Expressions, KeyExpressionValue,
    ::testing::Values(ExpressionCase{"Field", "NOMBRE",
                                     "Garc\xED"
                                     "a L\xF3"
                                     "pez        "},
                      ExpressionCase{"FieldWithArrowAlias", "clientes->nombre",
                                     "Garc\xED"
                                     "a L\xF3"
                                     "pez        "},
                      ExpressionCase{"FieldWithDotAlias", "Clientes.Ciudad", "Madrid         "},
                      ExpressionCase{"UpperFoldsAccentedLetters", "UPPER(NOMBRE)",
                                     "GARC\xCD"
                                     "A L\xD3"
                                     "PEZ        "},
                      ExpressionCase{"LowerShortened", "LOWE(CIUDAD)", "madrid         "},
                      ExpressionCase{"StrDefaultsToTenWide", "STR(SALDO)", "      -123"},
                      ExpressionCase{"StrWithDecimals", "STR(SALDO,8,2)", " -123.45"},
                      ExpressionCase{"StrOfInteger", "STR(NUMERO,6)", "    42"},
                      ExpressionCase{"StrTooWideIsStars", "STR(SALDO*1000,5)", "*****"},
                      ExpressionCase{"StrDropsDecimalsToFit", "STR(SALDO,6,2)", "-123.5"},
                      ExpressionCase{"Dtos", "DTOS(ALTA)", "20240131"},
                      ExpressionCase{"DtosOfEmptyDate", "DTOS(BAJA)", "        "},
                      ExpressionCase{"Left", "LEFT(CIUDAD,3)", "Mad"},
                      ExpressionCase{"Right", "RIGHT(CIUDAD,4)", "    "},
                      ExpressionCase{"SubstrWithLength", "SUBSTR(CIUDAD,2,3)", "adr"},
                      ExpressionCase{"SubstrToTheEnd", "SUBS(CIUDAD,11)", "     "},
                      ExpressionCase{"PadRight", "PADR(LEFT(CIUDAD,3),5)", "Mad  "},
                      ExpressionCase{"PadLeftWithCharacter", "PADL(LEFT(CIUDAD,3),5,'0')", "00Mad"},
                      ExpressionCase{"Concatenation", "UPPER(CIUDAD)+STR(NUMERO,3)+DTOS(ALTA)",
                                     "MADRID          4220240131"},
                      ExpressionCase{"ConcatenationMovingBlanks", "CIUDAD-LEFT(NOMBRE,3)",
                                     "MadridGar         "}),
    [](const auto& info) { return std::string(info.param.name); });

// deleted sets the flag byte of the record the filter is tried on; the field values are the same
// in each case.
struct FilterCase {
    const char* name;
    const char* expression;
    bool deleted;
    bool expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterExpression : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterExpression, HoldsOrNot) {
    const FilterCase& c = GetParam();
    const KeyExpression e = KeyExpression::parse(c.expression, kFields);
    // holds is meant for a condition, so the type is checked first.
    ASSERT_EQ(e.type(), KeyValueType::Logical);
    EXPECT_EQ(e.holds(record(c.deleted)), c.expected);
}

// With "=" the right side need only be a prefix, so CIUDAD = 'Mad' holds, while "==" refuses it.
// For order the shorter text counts as padded with blanks, so "Madrid" and the 15-character field
// are equal and ">" is false. The empty date BAJA sorts before a real one.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterExpression,
    ::testing::Values(FilterCase{"NotDeletedOnALiveRecord", "!DELETED()", false, true},
                      FilterCase{"NotDeletedOnADeletedRecord", ".NOT. DELETED()", true, false},
                      FilterCase{"Deleted", "DELETED()", true, true},
                      FilterCase{"LogicalField", "ACTIVO", false, true},
                      FilterCase{"AndOfComparisons", "SALDO < 0 .AND. NUMERO = 42", false, true},
                      FilterCase{"OrWithFalse", ".F. .or. NUMERO >= 43", false, false},
                      FilterCase{"TextEqualIsAPrefixTest", "CIUDAD = 'Mad'", false, true},
                      FilterCase{"TextExactlyEqual", "CIUDAD == 'Mad'", false, false},
                      FilterCase{"TextNotEqual", "CIUDAD <> \"Sevilla\"", false, true},
                      FilterCase{"TextOrderPadsWithBlanks", "CIUDAD > [Madrid]", false, false},
                      FilterCase{"DateCompare", "ALTA > BAJA .AND. BAJA < ALTA", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// reason is searched for within the message, so the rest of the wording may change without
// breaking a case.
struct RefusedCase {
    const char* name;
    const char* expression;
    const char* reason; // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedExpression : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedExpression, SaysWhy) {
    const RefusedCase& c = GetParam();
    try {
        KeyExpression::parse(c.expression, kFields);
        // Reached only if parse did not throw. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.message();
    }
}

// The width of a key must be known before a record is seen, hence LEFT with a field as its length
// is refused. A number joins text only through STR, as in the Concatenation case above. Parsing
// must also use up the whole expression, so a second NOMBRE is an error.
INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedExpression,
    ::testing::Values(RefusedCase{"OtherFunction", "SOUNDEX(NOMBRE)", "SOUNDEX"},
                      RefusedCase{"UnknownField", "APELLIDO", "no field APELLIDO"},
                      RefusedCase{"MemoField", "NOTAS", "type M"},
                      RefusedCase{"TextPlusNumber", "NOMBRE+NUMERO", "different types"},
                      RefusedCase{"WidthFromAField", "LEFT(NOMBRE,NUMERO)", "not a constant"},
                      RefusedCase{"UnclosedQuote", "NOMBRE = 'A", "closing quote"},
                      RefusedCase{"TrailingText", "NOMBRE NOMBRE", "not understood"}),
    [](const auto& info) { return std::string(info.param.name); });

// Day 2460341 is 2024-01-31, the ALTA of record(), and returns as the date key in the tag test
// below. 1582-10-15 is the first day of the Gregorian calendar.
TEST(KeyExpressionDates, JulianDaysRoundTrip) {
    EXPECT_EQ(detail::julianDay(Date{2000, 1, 1}), 2451545);
    EXPECT_EQ(detail::julianDay(Date{1582, 10, 15}), 2299161);
    const Date date = detail::dateOfJulianDay(2460341);
    EXPECT_EQ((std::vector<int>{date.year, date.month, date.day}), (std::vector<int>{2024, 1, 31}));
}

// --- the key bytes of a tag

IndexTag tag(std::string expression, int keyLength, char keyType = '?', std::string filter = "") {
    // keyLength is what the tag claims, not something computed here; TagKeyBuilder compares it
    // with what the expression gives. The FoxPro cases leave keyType at '?', while the MDX cases
    // pass a letter.
    IndexTag t;
    t.name = "T";
    t.keyExpression = std::move(expression);
    t.forExpression = std::move(filter);
    t.keyLength = keyLength;
    t.keyType = keyType;
    return t;
}

// One record is keyed under both formats. In a CDX tag the integer NUMERO takes 4 bytes, SALDO an
// 8-byte double, and ALTA a double holding its Julian day. keyFor returns an optional,
// dereferenced directly because these tags have no filter to leave the record out.
TEST(TagKeys, EachLayoutStoresItsOwnBytes) {
    const std::string r = record();
    EXPECT_EQ(*TagKeyBuilder(IndexFormat::FoxProCdx, tag("NUMERO", 4), kFields, 1252).keyFor(r),
              encodeFoxProInteger(42));
    EXPECT_EQ(*TagKeyBuilder(IndexFormat::FoxProCdx, tag("SALDO", 8), kFields, 1252).keyFor(r),
              encodeFoxProDouble(-123.45));
    EXPECT_EQ(*TagKeyBuilder(IndexFormat::FoxProCdx, tag("ALTA", 8), kFields, 1252).keyFor(r),
              encodeFoxProDouble(2460341));
    EXPECT_EQ(*TagKeyBuilder(IndexFormat::FoxProCdx, tag("ACTIVO", 1), kFields, 1252).keyFor(r),
              "T");
    const std::string bcd =
        *TagKeyBuilder(IndexFormat::DBase4Mdx, tag("SALDO", 12, 'N'), kFields, 1252).keyFor(r);
    EXPECT_EQ(decodeDBaseBcd(bcd), -123.45);
    // The shift binds tighter than "|", so this is 0x80 | 0x28 | 0x01 = 0xA9. The 10 is the
    // declared width of SALDO, not the five digits of -123.45.
    EXPECT_EQ(static_cast<unsigned char>(bcd[1]), 0x80 | 10 << 2 | 1) << "the field's width";
    EXPECT_EQ(*TagKeyBuilder(IndexFormat::DBase4Mdx, tag("ALTA", 8, 'D'), kFields, 1252).keyFor(r),
              std::string("\x00\x00\x00\x80\x5A\xC5\x42\x41", 8));
}

TEST(TagKeys, AFilterLeavesRecordsOut) {
    TagKeyBuilder keys(IndexFormat::FoxProCdx, tag("CIUDAD", 15, '?', "!DELETED()"), kFields, 1252);
    EXPECT_EQ(keys.keyFor(record(false)), "Madrid         ");
    // A record the filter excludes gives nullopt, which is not the same as a blank key: a blank
    // field would still have an entry.
    EXPECT_EQ(keys.keyFor(record(true)), std::nullopt);
}

struct RefusedTagCase {
    const char* name;
    IndexFormat format;
    IndexTag tag;
    const char* reason;
};

void PrintTo(const RefusedTagCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTag : public ::testing::TestWithParam<RefusedTagCase> {};

TEST_P(RefusedTag, SaysWhy) {
    const RefusedTagCase& c = GetParam();
    try {
        // The constructor itself must refuse the tag, before any record is keyed.
        TagKeyBuilder(c.format, c.tag, kFields, 1252);
        FAIL() << "accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.message().find(c.reason), std::string::npos) << e.message();
    }
}

// Takes the tag by value, so the change stays in the returned copy and a case can be written
// inline. The parameter is a plain function pointer, so the lambdas passed in cannot capture.
IndexTag with(IndexTag t, void (*change)(IndexTag&)) {
    change(t);
    return t;
}

// A case should break one rule only, or another check could answer first with a different message.
// The Descending case therefore keeps length 20, which NOMBRE really gives, and the MDX type case
// keeps the length 12 accepted above with 'N' and changes only the letter to 'C'.
INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedTag,
    ::testing::Values(
        RefusedTagCase{"Descending", IndexFormat::FoxProCdx,
                       with(tag("NOMBRE", 20), [](IndexTag& t) { t.descending = true; }),
                       "descending"},
        RefusedTagCase{"GeneralCollation", IndexFormat::FoxProCdx,
                       with(tag("NOMBRE", 20),
                            [](IndexTag& t) {
                                // Both members are set because the message is expected to name the
                                // collation.
                                t.collation = KeyCollation::Sequence;
                                t.collationName = "GENERAL";
                            }),
                       "GENERAL"},
        RefusedTagCase{"FoxProUnique", IndexFormat::FoxProCdx,
                       with(tag("NOMBRE", 20), [](IndexTag& t) { t.options = 0x61; }), "UNIQUE"},
        RefusedTagCase{"DBaseUnique", IndexFormat::DBase4Mdx,
                       with(tag("NOMBRE", 20, 'C'), [](IndexTag& t) { t.options = 0x40; }),
                       "UNIQUE"},
        RefusedTagCase{"LengthNotTheExpressions", IndexFormat::FoxProCdx, tag("NOMBRE", 10),
                       "expression gives 20"},
        RefusedTagCase{"NumberInFourBytes", IndexFormat::FoxProCdx, tag("SALDO", 4),
                       "numeric key of 4"},
        RefusedTagCase{"MdxTypeNotTheExpressions", IndexFormat::DBase4Mdx, tag("SALDO", 12, 'C'),
                       "does not match"},
        RefusedTagCase{"FilterNotACondition", IndexFormat::FoxProCdx,
                       tag("NOMBRE", 20, '?', "CIUDAD"), "not a condition"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete::dbase
