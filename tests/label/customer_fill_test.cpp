// "Buscar Cliente": which lines a customer fills, in what order, and where a field that cannot
// become text stops the command.

#include "label/customer_fill.h"

#include "core/error.h"
#include "core/format_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marbete {
namespace {

using Log = std::vector<std::string>;

// The dialog's table as a map of fields; names are found with letter case ignored, as the
// table finds them.
class FakePicker : public CustomerPicker {
public:
    // The keys of `fields` must be in lower case, because only the requested name is converted
    // before the search.
    FakePicker(Log& log, int result, std::map<std::string, FieldValue> fields)
        : log_(log), result_(result), fields_(std::move(fields)) {}

    int showModal() override {
        log_.push_back("show");
        return result_;
    }

    // The read is logged before the search, so a field that is missing still leaves its entry;
    // FailureStopsAtItsLine looks for it at the end of the log. The error repeats the name as it
    // was asked for, not in lower case.
    FieldValue fieldValue(const std::string& fieldName) override {
        log_.push_back("read " + fieldName);
        std::string key;
        for (char c : fieldName) {
            // Through unsigned char, since tolower is undefined for the negative values that
            // accented letters can have as plain char.
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto found = fields_.find(key);
        if (found == fields_.end()) {
            throw EDatabaseError("Table1: Field '" + fieldName + "' not found");
        }
        return found->second;
    }

private:
    // Shared with RecordingLines, so that reads and writes appear in one sequence; the log must
    // outlive both.
    Log& log_;
    int result_;
    std::map<std::string, FieldValue> fields_;
};

// Starts with "OLD1" to "OLD8", which lets a test tell a line nobody touched from one that was
// cleared.
class RecordingLines : public LabelLines {
public:
    explicit RecordingLines(Log& log) : log_(log) {
        for (int line = 1; line <= 8; ++line) {
            texts[line - 1] = "OLD" + std::to_string(line);
        }
    }

    void setLineText(int line, const std::string& text) override {
        log_.push_back("set " + std::to_string(line) + " '" + text + "'");
        // Lines count from 1 and the array from 0. A line outside 1 to 8 throws from at(), after
        // the call has been logged.
        texts.at(static_cast<std::size_t>(line - 1)) = text;
    }

    // Not part of the LabelLines overrides here: FillRun hands it over as a callback. It empties
    // the array directly, so the log shows one "clear" and not eight "set" entries.
    void clear() {
        log_.push_back("clear");
        texts.fill("");
    }

    std::array<std::string, 8> texts;

private:
    Log& log_;
};

// A complete customer that converts without failure. Each call returns a new map, so a test can
// change one field without affecting the others. The postal code is bare; the "C.P. " in the
// expected texts is added by the fill.
std::map<std::string, FieldValue> customer() {
    return {{"nombre", std::string("JUAN PEREZ")},
            {"direccion", std::string("CALLE 1")},
            {"colonia", std::string("CENTRO")},
            {"poblacion", std::string("PUEBLA")},
            {"codpos", std::string("72000")}};
}

// `lines` refers to the `log` of this same object, so a FillRun must not be copied: the copy's
// lines would go on writing to the first one's log.
struct FillRun {
    Log log;
    RecordingLines lines{log};

    // When the fill throws, the exception passes through, and log and lines keep what was done up
    // to then for the test to examine.
    void fill(int result, std::map<std::string, FieldValue> fields) {
        FakePicker picker(log, result, std::move(fields));
        fillFromCustomer(picker, lines, [this] { lines.clear(); });
    }
};

TEST(CustomerFill, AcceptedCustomerFillsTheFirstFiveLinesOneAfterAnother) {
    FillRun run;
    run.fill(1, customer());
    EXPECT_EQ(run.lines.texts, (std::array<std::string, 8>{"JUAN PEREZ", "CALLE 1", "CENTRO",
                                                           "PUEBLA", "C.P. 72000", "", "", ""}));
    // The log proves what the texts alone cannot: the clear comes after the dialog and before the
    // first read, and each field is written before the next one is read.
    EXPECT_EQ(run.log, (Log{"show", "clear", "read nombre", "set 1 'JUAN PEREZ'", "read direccion",
                            "set 2 'CALLE 1'", "read colonia", "set 3 'CENTRO'", "read poblacion",
                            "set 4 'PUEBLA'", "read codpos", "set 5 'C.P. 72000'"}));
}

// Only 1 means accepted. The log must hold nothing but "show", which rules out a clear or a read
// as well as a changed text.
TEST(CustomerFill, AnyResultButAcceptLeavesTheLabelAlone) {
    for (int result : {2, 0, -1}) {
        SCOPED_TRACE(result);
        FillRun run;
        const auto before = run.lines.texts;
        run.fill(result, customer());
        EXPECT_EQ(run.lines.texts, before);
        EXPECT_EQ(run.log, Log{"show"});
    }
}

TEST(CustomerFill, TextsGoOnTheLabelExactlyAsDelivered) {
    // The literals with \xD1 are split in two because a hex escape takes every hex digit that
    // follows, and the "A" would be one. The code " 720 " keeps its own blanks after the prefix,
    // which gives two in a row: "C.P.  720 ".
    const struct {
        const char* name;
        const char* field;
        std::string value;
        int line;
        std::string expected;
    } cases[] = {
        {"blanks around a name", "nombre", "  JUAN  ", 1, "  JUAN  "},
        {"empty text", "colonia", "", 3, ""},
        {"lower case kept", "poblacion", "Puebla", 4, "Puebla"},
        {"accented letter", "direccion",
         "PE\xD1"
         "A 3",
         2,
         "PE\xD1"
         "A 3"},
        {"five-digit code", "codpos", "06600", 5, "C.P. 06600"},
        {"empty code", "codpos", "", 5, "C.P. "},
        {"code with blanks", "codpos", " 720 ", 5, "C.P.  720 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only one field differs from a good customer, so no other field can cause a mismatch.
        auto fields = customer();
        fields[c.field] = c.value;
        FillRun run;
        run.fill(1, fields);
        EXPECT_EQ(run.lines.texts.at(static_cast<std::size_t>(c.line - 1)), c.expected);
    }
}

// Lines 1 to 4 show numbers, dates and logical values the way the user's settings write them.
TEST(CustomerFill, NonTextValuesUseTheCurrentFormatSettings) {
    // The settings are shared beyond this test. The copy is made before the first change, and the
    // destructor puts it back however the test ends.
    struct RestoreSettings {
        FormatSettings saved = currentFormatSettings();
        ~RestoreSettings() { currentFormatSettings() = saved; }
    } restore;
    FormatSettings& settings = currentFormatSettings();
    settings.decimalSeparator = ',';
    settings.thousandSeparator = '.';
    // The slashes stand for the date separator set on the next line, so 5 March 2024 comes out as
    // "05-03-2024".
    settings.shortDateFormat = "dd/MM/yyyy";
    settings.dateSeparator = '-';

    auto fields = customer();
    fields["nombre"] = std::int64_t{4200};
    fields["direccion"] = 2.5;
    fields["colonia"] = Date{2024, 3, 5};
    fields["poblacion"] = true;
    FillRun run;
    run.fill(1, fields);

    // No thousand separator appears, although one is set.
    EXPECT_EQ(run.lines.texts[0], "4200");
    EXPECT_EQ(run.lines.texts[1], "2,5");
    EXPECT_EQ(run.lines.texts[2], "05-03-2024");
    EXPECT_EQ(run.lines.texts[3], "True");
    // The postal code is left as text here: the other types are refused for it, as
    // FailureStopsAtItsLine shows.
    EXPECT_EQ(run.lines.texts[4], "C.P. 72000");
}

// A failure stops the command at its line: the lines before it keep their new texts, the rest
// stay as the clear left them, and no later field is read.
TEST(CustomerFill, FailureStopsAtItsLine) {
    const std::string notConvertible = "Invalid variant type conversion";
    const struct {
        const char* name;
        const char* field;               // the field changed and the last one read
        std::optional<FieldValue> value; // nothing: the field is missing
        // Counts the lines filled before the failing one: colonia is the third field read, so 2.
        int linesSet;
        const char* failureClass;
        std::string message;
    } cases[] = {
        {"no nombre field", "nombre", std::nullopt, 0, "EDatabaseError",
         "Table1: Field 'nombre' not found"},
        {"no direccion field", "direccion", std::nullopt, 1, "EDatabaseError",
         "Table1: Field 'direccion' not found"},
        {"no colonia field", "colonia", std::nullopt, 2, "EDatabaseError",
         "Table1: Field 'colonia' not found"},
        {"no poblacion field", "poblacion", std::nullopt, 3, "EDatabaseError",
         "Table1: Field 'poblacion' not found"},
        {"no codpos field", "codpos", std::nullopt, 4, "EDatabaseError",
         "Table1: Field 'codpos' not found"},
        {"nombre without value", "nombre", NoValue{}, 0, "EVariantError", notConvertible},
        {"colonia without value", "colonia", NoValue{}, 2, "EVariantError", notConvertible},
        {"poblacion without value", "poblacion", NoValue{}, 3, "EVariantError", notConvertible},
        {"codpos without value", "codpos", NoValue{}, 4, "EVariantError", notConvertible},
        {"codpos a whole number", "codpos", std::int64_t{72000}, 4, "EVariantError",
         notConvertible},
        {"codpos a decimal number", "codpos", 72000.0, 4, "EVariantError", notConvertible},
        {"codpos an amount", "codpos", Currency{720000000}, 4, "EVariantError", notConvertible},
        {"codpos a date", "codpos", Date{2024, 3, 5}, 4, "EVariantError", notConvertible},
        {"codpos a logical value", "codpos", true, 4, "EVariantError", notConvertible},
    };
    const std::array<std::string, 5> filled = {"JUAN PEREZ", "CALLE 1", "CENTRO", "PUEBLA",
                                               "C.P. 72000"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = customer();
        // A field taken out of the map makes the picker itself throw EDatabaseError; one that is
        // there with NoValue is delivered, and its conversion to text fails with EVariantError.
        if (c.value) {
            fields[c.field] = *c.value;
        } else {
            fields.erase(c.field);
        }
        FillRun run;
        try {
            run.fill(1, fields);
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            // The catch takes the common base class, so the class name is what tells the two kinds
            // of failure apart.
            EXPECT_EQ(e.className(), c.failureClass);
            EXPECT_EQ(e.message(), c.message);
        }
        for (int line = 1; line <= 8; ++line) {
            const auto index = static_cast<std::size_t>(line - 1);
            // The lines from the failing one on must be empty, not "OLD": the clear is not undone.
            // `filled` has five entries, which is enough because linesSet never exceeds 4.
            EXPECT_EQ(run.lines.texts[index], line <= c.linesSet ? filled[index] : "") << line;
        }
        // The failing read is the last entry, so nothing was written or read after it.
        EXPECT_EQ(run.log.back(), std::string("read ") + c.field);
    }
}

// An empty table reads every field as no value: the command fails at line 1 with the label
// cleared.
TEST(CustomerFill, EmptyTableFailsAtTheFirstLine) {
    std::map<std::string, FieldValue> noValues;
    for (const char* field : {"nombre", "direccion", "colonia", "poblacion", "codpos"}) {
        noValues[field] = NoValue{};
    }
    FillRun run;
    try {
        run.fill(1, noValues);
        ADD_FAILURE() << "no failure";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.message(), "Invalid variant type conversion");
    }
    // The expected array is eight empty strings, so no "OLD" text is left.
    EXPECT_EQ(run.lines.texts, (std::array<std::string, 8>{}));
    EXPECT_EQ(run.log, (Log{"show", "clear", "read nombre"}));
}

} // namespace
} // namespace marbete
