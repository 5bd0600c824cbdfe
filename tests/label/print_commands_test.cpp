/*
 * Runs the three print commands against a fake set of label fields and a recording printer, and
 * compares the reads, printer operations and writes they cause. Both fakes append to one log owned
 * by the fixture, so a single list gives the order across both. A command receives the fields and
 * a function that hands out the printer; the fixture's function counts its calls, which shows
 * whether a command got as far as asking for one. The parameterized suites build on that fixture
 * and vary the command, the quantity, the lines, the resolution or the point of failure. Failures
 * come from the fields' failingLine or the recorder's refuse(), and the recorder's during hook
 * runs test code in the middle of a job.
 */
#include "label/print_commands.h"

#include "core/error.h"
#include "recording_label_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace marbete;
using marbete::testing::RecordingLabelPrinter;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The label window's fields, recording each read and write into the printer's log, so that one
// list shows when a line was read against when it was drawn.
class FakeLabelFields : public LabelFields {
public:
    // Keeps a reference to the log, so the log must outlive this object.
    explicit FakeLabelFields(std::vector<std::string>& log) : log_(log) {}

    std::string quantityText() const override {
        log_.push_back("quantity.text");
        return quantity;
    }
    void setQuantityText(const std::string& text) override {
        log_.push_back("quantity.text := '" + text + "'");
        quantity = text;
    }
    // Lines are numbered from 1. The read is logged before it can fail, so a failing read still
    // leaves its entry; a number outside 1 to 8 makes at() throw std::out_of_range.
    std::string lineText(int line) const override {
        log_.push_back("line" + std::to_string(line) + ".text");
        if (line == failingLine) {
            throw EVariantError("line cannot be read");
        }
        return lines.at(line - 1);
    }

    std::string quantity = "1";
    // Line n is at index n - 1: lines[4] is what lineText(5) returns.
    std::array<std::string, 8> lines;
    // The default 0 matches no line.
    int failingLine = 0; // reading this line fails

private:
    std::vector<std::string>& log_;
};

using PrintCommand = void (*)(LabelFields&, const LabelPrinterAccess&);

class PrintCommandTest : public ::testing::Test {
protected:
    // The operations of the drawn page only.
    std::vector<std::string> textOuts() const {
        std::vector<std::string> drawn;
        // The blank in the prefix ties the match to the operation's whole name. Copying keeps the
        // log's order, so tests can compare the result with the page from top to bottom.
        std::copy_if(log.begin(), log.end(), std::back_inserter(drawn),
                     [](const std::string& line) { return line.starts_with("TextOut "); });
        return drawn;
    }

    // Declared ahead of the recorder and the fields because both hold a reference to it: it is
    // built before them and destroyed after them.
    std::vector<std::string> log;
    RecordingLabelPrinter recorder{log};
    FakeLabelFields fields{log};
    int printerCalls = 0;
    // Hands out the same recorder each time, so the font style and an open job carry over from one
    // command to the next within a test.
    LabelPrinterAccess printer = [this]() -> LabelPrinter& {
        ++printerCalls;
        return recorder;
    };
};

struct CommandCase {
    const char* name;
    PrintCommand command;
    std::vector<std::string> operations; // from the quantity's read to its reset
};

// One text for each of the eight lines. They are copied into a fixed array without a bounds check,
// so this list must not grow past eight.
const std::vector<std::string> kTemplateLines = {
    "DISTRIBUIDO POR:",  "ALZA S.A. DE C.V.", "AV. REFORMA 123", "MEXICO D.F.",
    "RFC: ALZ9503016K7", "HECHO EN CHINA",    "PEDIMENTO No.",   "CONTENIDO: 1 PIEZA"};

const CommandCase kCommands[] = {
    {"Template",
     printTemplate,
     {"quantity.text",
      "NumCopies 3",
      "BeginDoc",
      "Font.Name Arial",
      "Font.Color 000000",
      "Font.Style bold",
      "Font.Size 11",
      "line1.text",
      "TextOut 50 60 'DISTRIBUIDO POR:'",
      "line2.text",
      "TextOut 50 95 'ALZA S.A. DE C.V.'",
      "line3.text",
      "TextOut 50 130 'AV. REFORMA 123'",
      "line4.text",
      "TextOut 50 165 'MEXICO D.F.'",
      "line5.text",
      "TextOut 50 200 'RFC: ALZ9503016K7'",
      "line6.text",
      "TextOut 50 235 'HECHO EN CHINA'",
      "line7.text",
      "TextOut 50 270 'PEDIMENTO No.'",
      "line8.text",
      "TextOut 50 305 'CONTENIDO: 1 PIEZA'",
      "EndDoc",
      "quantity.text := '1'"}},
    {"Fragile",
     printFragile,
     {"quantity.text", "NumCopies 3", "BeginDoc", "Font.Name Arial", "Font.Color 000000",
      "Font.Style bold", "Font.Size 66", "TextOut 50 60 'FRAGIL'", "EndDoc",
      "quantity.text := '1'"}},
    {"InvoiceCopy",
     printInvoiceCopy,
     {"quantity.text", "NumCopies 3", "BeginDoc", "Font.Name Arial", "Font.Color 000000",
      "Font.Style bold", "Font.Size 44", "TextOut 50 60 'COPIA DE'", "TextOut 50 200 'FACTURA'",
      "EndDoc", "quantity.text := '1'"}},
};

// Runs a test once for each entry of kCommands.
class EachPrintCommand : public PrintCommandTest,
                         public ::testing::WithParamInterface<CommandCase> {
protected:
    void SetUp() override {
        // Filled for all three commands, so an unexpected read of a line by the fragile or invoice
        // command would show up in the log.
        std::copy(kTemplateLines.begin(), kTemplateLines.end(), fields.lines.begin());
    }
};

TEST_P(EachPrintCommand, SendsOneJobInOrderThenSetsTheQuantityBackToOne) {
    fields.quantity = "3";
    GetParam().command(fields, printer);
    // Compares the whole log, so an extra, missing or misplaced operation fails the test, as does
    // a quantity reset before EndDoc.
    EXPECT_THAT(log, ElementsAreArray(GetParam().operations));
    EXPECT_EQ(fields.quantity, "1");
    // The command asks for the printer once and uses that one object for the whole job.
    EXPECT_EQ(printerCalls, 1);
    EXPECT_FALSE(recorder.printing());
}

TEST_P(EachPrintCommand, InvalidQuantityTouchesNoPrinterAndStaysAsTyped) {
    // A trailing blank makes the text invalid, while leading blanks are accepted: "  +3" prints
    // three copies in the copy count cases.
    fields.quantity = "3 ";
    try {
        GetParam().command(fields, printer);
        FAIL() << "printed with an invalid quantity";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "'3 ' is not a valid integer value");
    }
    EXPECT_EQ(printerCalls, 0);
    // The read is the only entry. Writing the quantity back, even with the same text, would have
    // added another.
    EXPECT_THAT(log, ElementsAre("quantity.text"));
    EXPECT_EQ(fields.quantity, "3 ");
}

// Whatever ran before, every job is bold; the other styles a font had are kept.
TEST_P(EachPrintCommand, AddsBoldToTheFontsStyleAndKeepsIt) {
    // Italic and strikeout are set directly on the recorder, without a log entry, and stand for
    // what an earlier job left in the font.
    recorder.setStyle(
        FontStyles{.bold = false, .italic = true, .underline = false, .strikeOut = true});
    GetParam().command(fields, printer);
    // The second run starts from bold italic strikeout, the style the first one left, and must set
    // the same again. Its quantity is valid because the first run reset it to "1".
    GetParam().command(fields, printer);
    // Two identical entries, one for each run: bold was added to the existing styles, and adding
    // it again changed nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Font.Style bold italic strikeout"), 2);
    EXPECT_TRUE(recorder.style().bold);
}

INSTANTIATE_TEST_SUITE_P(Commands, EachPrintCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return info.param.name; });

// Here numCopies is the complete log entry, name and number, because Contains compares whole
// entries.
struct CopiesCase {
    const char* name;
    std::string quantity;
    const char* numCopies;
};

class CopyCount : public PrintCommandTest, public ::testing::WithParamInterface<CopiesCase> {};

// No range check: the printer gets the number as typed, and the page is still drawn and sent.
TEST_P(CopyCount, ReachesThePrinterAsTyped) {
    fields.quantity = GetParam().quantity;
    printFragile(fields, printer);
    EXPECT_THAT(log, ::testing::Contains(GetParam().numCopies));
    EXPECT_THAT(log, ::testing::Contains("TextOut 50 60 'FRAGIL'"));
    EXPECT_EQ(log.back(), "quantity.text := '1'");
}

// "$FFFFFFFF" fills all 32 bits and is read as a signed number, hence -1. 70000 is above 65535, so
// it would come out changed if the count passed through sixteen bits on its way to the printer.
INSTANTIATE_TEST_SUITE_P(Quantities, CopyCount,
                         ::testing::Values(CopiesCase{"Zero", "0", "NumCopies 0"},
                                           CopiesCase{"Negative", "-2", "NumCopies -2"},
                                           CopiesCase{"AboveSixteenBits", "70000",
                                                      "NumCopies 70000"},
                                           CopiesCase{"BlanksAndSign", "  +3", "NumCopies 3"},
                                           CopiesCase{"Hexadecimal", "$FFFFFFFF", "NumCopies -1"}),
                         [](const auto& info) { return info.param.name; });

// The eight field texts and the eight TextOut entries they must produce, in page order.
struct LinesCase {
    const char* name;
    std::array<std::string, 8> lines;
    std::vector<std::string> drawn;
};

class TemplateLines : public PrintCommandTest, public ::testing::WithParamInterface<LinesCase> {};

// Each line is drawn whole at its own place: not trimmed, not cut, not moved up by an empty one.
TEST_P(TemplateLines, AreDrawnAsTheyStandAtTheirPlaces) {
    fields.lines = GetParam().lines;
    printTemplate(fields, printer);
    EXPECT_THAT(textOuts(), ElementsAreArray(GetParam().drawn));
    EXPECT_EQ(fields.quantity, "1");
}

// Used for both the field's text and the expected entry, so the two cannot drift apart.
const std::string kSixtyCharacters(60, 'W');

// An empty line still gets its own TextOut with empty text, which is why each case expects eight
// entries. In "Fr\xE1gil" the escape ends before the g because g is not a hexadecimal digit; a
// letter from a to f there would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TemplateLines,
    ::testing::Values(
        LinesCase{"AllEmpty",
                  {},
                  {"TextOut 50 60 ''", "TextOut 50 95 ''", "TextOut 50 130 ''", "TextOut 50 165 ''",
                   "TextOut 50 200 ''", "TextOut 50 235 ''", "TextOut 50 270 ''",
                   "TextOut 50 305 ''"}},
        LinesCase{"ThirdEmpty",
                  {"A", "B", "", "D", "E", "F", "G", "H"},
                  {"TextOut 50 60 'A'", "TextOut 50 95 'B'", "TextOut 50 130 ''",
                   "TextOut 50 165 'D'", "TextOut 50 200 'E'", "TextOut 50 235 'F'",
                   "TextOut 50 270 'G'", "TextOut 50 305 'H'"}},
        LinesCase{"LongBlankEdgedAndAccented",
                  {kSixtyCharacters, "  CALLE  ", "Fr\xE1gil \x80", "", "", "", "", ""},
                  {"TextOut 50 60 '" + kSixtyCharacters + "'", "TextOut 50 95 '  CALLE  '",
                   "TextOut 50 130 'Fr\xE1gil \x80'", "TextOut 50 165 ''", "TextOut 50 200 ''",
                   "TextOut 50 235 ''", "TextOut 50 270 ''", "TextOut 50 305 ''"}}),
    [](const auto& info) { return info.param.name; });

// The layouts are dots of a 203-dpi label printer: another printer gets them scaled to its own
// resolution, across and down each by its own, rounded to the nearest dot.
struct ScalingCase {
    const char* name;
    // Across first, then down: {300, 600} moves the point 50, 60 to 74, 177.
    Resolution resolution;
    PrintCommand command;
    std::string fontSize;
    std::vector<std::string> drawn;
};

class LayoutScaling : public PrintCommandTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(LayoutScaling, PlacesTheItemsInThePrintersOwnDots) {
    // Only the template case draws these; the other commands ignore them.
    fields.lines = {"A", "B", "C", "D", "E", "F", "G", "H"};
    // Must be set before the command runs, since the positions are worked out from what the
    // printer reports during the job.
    recorder.printerResolution = GetParam().resolution;
    GetParam().command(fields, printer);
    EXPECT_THAT(textOuts(), ElementsAreArray(GetParam().drawn));
    // The letters keep their size in points whatever the resolution.
    EXPECT_THAT(log, ::testing::Contains(GetParam().fontSize));
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, LayoutScaling,
    ::testing::Values(
        ScalingCase{"InvoiceCopyAt203Unchanged",
                    {203, 203},
                    printInvoiceCopy,
                    "Font.Size 44",
                    {"TextOut 50 60 'COPIA DE'", "TextOut 50 200 'FACTURA'"}},
        ScalingCase{"InvoiceCopyAt300",
                    {300, 300},
                    printInvoiceCopy,
                    "Font.Size 44",
                    {"TextOut 74 89 'COPIA DE'", "TextOut 74 296 'FACTURA'"}},
        ScalingCase{
            "FragileAt600", {600, 600}, printFragile, "Font.Size 66", {"TextOut 148 177 'FRAGIL'"}},
        ScalingCase{"InvoiceCopy300AcrossAnd600Down",
                    {300, 600},
                    printInvoiceCopy,
                    "Font.Size 44",
                    {"TextOut 74 177 'COPIA DE'", "TextOut 74 591 'FACTURA'"}},
        ScalingCase{"TemplateAt600",
                    {600, 600},
                    printTemplate,
                    "Font.Size 11",
                    {"TextOut 148 177 'A'", "TextOut 148 281 'B'", "TextOut 148 384 'C'",
                     "TextOut 148 488 'D'", "TextOut 148 591 'E'", "TextOut 148 695 'F'",
                     "TextOut 148 798 'G'", "TextOut 148 901 'H'"}}),
    [](const auto& info) { return info.param.name; });

// The operator may edit a line while the job runs; the page shows each line as it stands when
// that line is drawn, not as it stood when the command began.
TEST_F(PrintCommandTest, ReadsEachLineJustBeforeDrawingIt) {
    fields.lines = {"UNO", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO"};
    recorder.during = [this](const std::string& operation) {
        if (operation == RecordingLabelPrinter::kTextOut && textOuts().size() == 2) {
            fields.lines[0] = "EDITED ONE";
            fields.lines[4] = "EDITED FIVE";
        }
    };
    printTemplate(fields, printer);
    EXPECT_THAT(textOuts(), ElementsAre("TextOut 50 60 'UNO'", "TextOut 50 95 'DOS'",
                                        "TextOut 50 130 'TRES'", "TextOut 50 165 'CUATRO'",
                                        "TextOut 50 200 'EDITED FIVE'", "TextOut 50 235 'SEIS'",
                                        "TextOut 50 270 'SIETE'", "TextOut 50 305 'OCHO'"));
}

// An operation the printer refuses, the message it refuses with, and the log entry expected to be
// the last.
struct RefusalCase {
    const char* name;
    const char* operation;
    std::string message;
    const char* lastOperation; // the last one that went through
};

class PrinterRefuses : public PrintCommandTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

// The command ends at the refusal with the printer's message; the quantity keeps what was typed
// and no job is left open.
TEST_P(PrinterRefuses, EndsTheCommandAndKeepsTheQuantityAsTyped) {
    // Reads as 12, as the "NumCopies 12" entry below shows. The unusual spelling makes a quantity
    // rewritten as "12" or "1" differ from the one typed.
    fields.quantity = "  0x0C";
    fields.lines.fill("LINEA");
    recorder.refuse(GetParam().operation, GetParam().message);
    try {
        printTemplate(fields, printer);
        FAIL() << "the refusal was not reported";
    } catch (const EPrinter& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_EQ(fields.quantity, "  0x0C");
    // A refused operation throws before it is recorded, so the log ends with the one before it.
    EXPECT_EQ(log.back(), GetParam().lastOperation);
    // Nothing is left to abandon: NumCopies and BeginDoc fail before a job is open, and the
    // recorder closes the job itself when EndDoc is refused.
    EXPECT_THAT(log, Not(::testing::Contains(RecordingLabelPrinter::kAbort)));
    EXPECT_FALSE(recorder.printing());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PrinterRefuses,
    ::testing::Values(
        RefusalCase{"NoDefaultPrinter", RecordingLabelPrinter::kNumCopies,
                    "There is no default printer currently selected", "quantity.text"},
        RefusalCase{"SystemError", RecordingLabelPrinter::kNumCopies,
                    "Win32 Error.  Code: 1282.\nscheduler is not running", "quantity.text"},
        RefusalCase{"NoDeviceSettings", RecordingLabelPrinter::kNumCopies,
                    "Operation not supported on selected printer", "quantity.text"},
        RefusalCase{"NoDeviceContext", RecordingLabelPrinter::kBeginDoc,
                    "Printer selected is not valid", "NumCopies 12"},
        RefusalCase{"SpoolerRejectsTheJob", RecordingLabelPrinter::kEndDoc,
                    "Destination \"label\" is not accepting jobs.", "TextOut 50 305 'LINEA'"}),
    [](const auto& info) { return info.param.name; });

// A case uses either failingLine or refusedOperation; failingLine is 0 when the printer is the one
// that fails.
struct InterruptionCase {
    const char* name;
    int failingLine;
    const char* refusedOperation; // or nullptr
    const char* message;
};

class JobInterrupted : public PrintCommandTest,
                       public ::testing::WithParamInterface<InterruptionCase> {};

// A failure between opening and ending the job abandons it, so that later commands are not
// refused with "Printing in progress" for the rest of the run; the operator sees the failure.
TEST_P(JobInterrupted, IsAbandonedAndTheFailureReported) {
    fields.quantity = "4";
    fields.failingLine = GetParam().failingLine;
    // A null operation must not reach refuse(), which builds a std::string from it.
    if (GetParam().refusedOperation) {
        recorder.refuse(GetParam().refusedOperation, GetParam().message);
    }
    try {
        printTemplate(fields, printer);
        FAIL() << "the failure was not reported";
    } catch (const Exception& error) {
        // Caught above by the common base class because the cases fail with different types:
        // EVariantError from the fields, EPrinter from the printer.
        EXPECT_EQ(error.message(), GetParam().message);
    }
    // Abort is the last entry, so nothing is drawn after the failure and the quantity is not
    // reset.
    EXPECT_EQ(log.back(), "Abort");
    EXPECT_THAT(log, Not(::testing::Contains("EndDoc")));
    EXPECT_EQ(fields.quantity, "4");
    EXPECT_FALSE(recorder.printing());
}

// The failures fall at different depths of an open job: after three lines are drawn, while the
// font is being set, and at the first line's drawing.
INSTANTIATE_TEST_SUITE_P(
    Failures, JobInterrupted,
    ::testing::Values(
        InterruptionCase{"LineCannotBeRead", 4, nullptr, "line cannot be read"},
        InterruptionCase{"FontRefused", 0, RecordingLabelPrinter::kFontSize, "no font"},
        InterruptionCase{"DrawingFails", 0, RecordingLabelPrinter::kTextOut, "out of resources"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PrintCommandTest, AFailedAbandonDoesNotHideWhatInterruptedTheJob) {
    fields.failingLine = 2;
    recorder.refuse(RecordingLabelPrinter::kAbort, "cannot abandon");
    try {
        printTemplate(fields, printer);
        FAIL() << "the failure was not reported";
    } catch (const EVariantError& error) {
        EXPECT_EQ(error.message(), "line cannot be read");
    }
}

// While a job is spooled the event loop runs, and the operator may start another print command:
// it is refused, and the running job still completes and resets the quantity.
TEST_F(PrintCommandTest, ACommandStartedDuringTheJobIsRefusedAndTheJobCompletes) {
    fields.quantity = "5";
    std::string nestedFailure;
    // Runs inside EndDoc, once it is recorded but while the job still counts as open, so the
    // nested command is refused when it sets the copies.
    recorder.during = [&](const std::string& operation) {
        // Lets the nested command start only at EndDoc, and not again once its failure has been
        // noted.
        if (operation != RecordingLabelPrinter::kEndDoc || !nestedFailure.empty()) {
            return;
        }
        try {
            printFragile(fields, printer);
        } catch (const EPrinter& error) {
            nestedFailure = error.message();
        }
        // The nested command leaves the quantity alone, and the outer one resets it only after
        // EndDoc returns.
        EXPECT_EQ(fields.quantity, "5");
    };
    printInvoiceCopy(fields, printer);
    EXPECT_EQ(nestedFailure, "Printing in progress");
    EXPECT_THAT(log, Not(::testing::Contains(HasSubstr("FRAGIL"))));
    // The refused command opened no job of its own, so it must not abandon the one that is
    // running.
    EXPECT_THAT(log, Not(::testing::Contains("Abort")));
    EXPECT_EQ(log.back(), "quantity.text := '1'");
    EXPECT_EQ(fields.quantity, "1");
}

} // namespace
