// The label window's three print commands through the process's printer object to the private
// CUPS scheduler: the PDF that the queue writes (text, positions, face, size), the job as the
// scheduler recorded it, and the quantity field afterwards. Each test case runs in a process of
// its own, so each starts with a fresh printer object.
#include "label/label_layouts.h"
#include "label/print_commands.h"
#include "printing/cups/cups_print_spooler.h"
#include "printing/printer.h"

#include "core/error.h"
#include "support/pdf_inspection.h"
#include "support/private_scheduler.h"
#include "support/tool_run.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <QTimer>

#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace marbete {
namespace {

using test::PrivateScheduler;

// Label fields kept in public members, so that a test can fill them directly and read back what a
// command wrote.
class Fields : public LabelFields {
public:
    std::string quantityText() const override { return quantity; }
    void setQuantityText(const std::string& text) override { quantity = text; }
    std::string lineText(int line) const override { return lines.at(line - 1); }

    // Also the value a successful command writes back, so a test of that reset must first set
    // something else.
    std::string quantity = "1";
    std::array<std::string, 8> lines;
};

using PrintCommand = void (*)(LabelFields&, const LabelPrinterAccess&);
// Looks the printer object up at the moment a command asks for it, so defining this constant does
// not touch the object. The failure cases call processPrinter() as well and thereby act on the
// same printer as the commands.
const LabelPrinterAccess kProcessPrinter = []() -> LabelPrinter& { return processPrinter(); };

// Arial's ascent plus descent, in ems.
constexpr double kCellHeightInEms = 0.905273 + 0.211914;

// A printed line: its words joined, where its first word's cell starts and how high it is.
struct Line {
    std::string text;
    double x = 0, y = 0, height = 0;
};

// The lines of a page, top to bottom: words whose cells start at the same height form one line.
std::vector<Line> linesOf(const test::PdfPage& page) {
    // The key is the cell's top in hundredths of a point, so tops of 43.201 and 43.199 both fall
    // under 4320 and share a row. The map keeps its keys sorted, which gives the lines from top to
    // bottom.
    std::map<long, std::vector<test::PdfWord>> rows;
    for (const test::PdfWord& word : page.words) {
        rows[std::lround(word.yMin * 100)].push_back(word);
    }
    std::vector<Line> lines;
    for (auto& [top, words] : rows) {
        // Left to right, since the line's position is taken from its first word and the order in
        // which words arrive is not relied on.
        std::sort(words.begin(), words.end(),
                  [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
        // A row exists only once a word has been put in it, so words[0] is there.
        Line line{words[0].text, words[0].xMin, words[0].yMin, words[0].yMax - words[0].yMin};
        for (std::size_t i = 1; i < words.size(); ++i) {
            // Words are joined by a single space, so a run of spaces in the source text would not
            // be seen here; expected texts must use single ones.
            line.text += " " + words[i].text;
        }
        lines.push_back(line);
    }
    return lines;
}

struct Placed {
    // The fields hold code page 1252 while poppler's words are UTF-8, so a printed accent is
    // compared in its converted form.
    std::string text; // UTF-8
    int x, y;         // layout dots, at 203 dpi
};

// Where the queue's medium puts a layout position, in points from the page's corner: the
// layout's dots become the printer's own, which count from the printable area.
struct Medium {
    const char* queue;
    int dpi;
    double marginLeft, marginTop; // points
    // For example, 50 layout dots on the 600-dpi queue are about 50 * 600 / 203 = 147.8 printer
    // dots, or 17.7 points; with the 18-point margin the text starts about 35.7 points from the
    // page's left edge.
    double x(int dots) const { return marginLeft + toPrinterDots(dots, dpi) * 72.0 / dpi; }
    double y(int dots) const { return marginTop + toPrinterDots(dots, dpi) * 72.0 / dpi; }
    double tolerance() const { return 36.0 / dpi; } // half a dot
};
constexpr Medium kLetterAt600{"label", 600, 18.0, 36.0};
constexpr Medium kLabelAt203{"label203", 203, 5.6693, 5.6693};
constexpr Medium kLabelAt300{"label300", 300, 5.6693, 5.6693};

// Checks the first page alone, so a PDF that repeats the page for several copies passes too. A
// failed ASSERT leaves this function, not the calling test.
void expectPage(const std::string& pdf, const Medium& medium, int points,
                const std::vector<Placed>& expected) {
    const auto pages = test::readPdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    const std::vector<Line> lines = linesOf(pages[0]);
    ASSERT_EQ(lines.size(), expected.size());
    // The letters' height is a whole number of dots, so the nominal size is rounded the same way
    // before comparing: 11 points at 600 dpi are 91.67 dots, rounded to 92, which is 11.04 points.
    const double emPoints = std::lround(points * medium.dpi / 72.0) * 72.0 / medium.dpi;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_NEAR(lines[i].x, medium.x(expected[i].x), medium.tolerance());
        EXPECT_NEAR(lines[i].y, medium.y(expected[i].y), medium.tolerance());
        EXPECT_NEAR(lines[i].height, kCellHeightInEms * emPoints, 0.02 * emPoints);
    }
    // The whole list is compared, so a second face slipping into the document fails as well.
    EXPECT_EQ(test::pdfFontNames(pdf),
              std::vector<std::string>{test::fontconfigFace("Arial:bold")});
}

// Gives the tests a known scheduler and remembers the newest job before they act, so that
// newJobs() reports what the test itself caused. The baseline is restored first and the number
// read second, so that anything the restoring does to the job list is already counted.
class PrintCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrivateScheduler::restoreBaseline();
        before_ = PrivateScheduler::lastJobId();
    }
    void TearDown() override { cupsSetServer(nullptr); }

    // Measured from SetUp, not from the previous call: a test that prints twice sees both jobs.
    std::vector<test::JobRecord> newJobs() const {
        return PrivateScheduler::waitForJobsAfter(before_);
    }

    int before_ = 0;
};

// --- The three commands --------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    PrintCommand command;
    int points;
    // Top to bottom, without the empty lines, since those leave no words on the page to be found.
    std::vector<Placed> expected;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// 26 letters, 10 digits and 24 letters again make sixty. There is no space in it, so it should
// come back as one word, and a cut at any point shows in the comparison.
const std::string kSixtyCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX";

Fields templateFields() {
    Fields fields;
    fields.lines = {"DISTRIBUIDORA DEL NORTE", "AV. JU\xC1REZ 120",  "",          "HECHO EN CHINA",
                    "PEDIMENTO No. 3427",      "CONTENIDO: 1 PIEZA", "A & B <C>", kSixtyCharacters};
    return fields;
}

class CommandTest : public PrintCommandsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, PrintsOneJobInTheCopiesAskedAndSetsTheQuantityBackToOne) {
    Fields fields = templateFields();
    fields.quantity = "3";
    // The fields and the printer are all a command gets; the copies come from the quantity text.
    GetParam().command(fields, kProcessPrinter);

    EXPECT_EQ(fields.quantity, "1");
    // Asked for before the output is read, since the queue writes its PDF while it handles the
    // job. Three copies must be one job with a count of 3, not three jobs.
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "completed");
    EXPECT_EQ(jobs[0].copies, 3);
    EXPECT_EQ(jobs[0].name, "");
    EXPECT_EQ(jobs[0].printerUri, "ipp://localhost/printers/label");
    expectPage(PrivateScheduler::output("label"), kLetterAt600, GetParam().points,
               GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest,
                         ::testing::Values(
                             // Line 3 is empty: nothing at 130, and line 4 keeps its place at 165.
                             CommandCase{"printTemplate",
                                         printTemplate,
                                         11,
                                         {{"DISTRIBUIDORA DEL NORTE", 50, 60},
                                          {"AV. JUÁREZ 120", 50, 95},
                                          {"HECHO EN CHINA", 50, 165},
                                          {"PEDIMENTO No. 3427", 50, 200},
                                          {"CONTENIDO: 1 PIEZA", 50, 235},
                                          {"A & B <C>", 50, 270},
                                          {kSixtyCharacters, 50, 305}}},
                             CommandCase{"printFragile", printFragile, 66, {{"FRAGIL", 50, 60}}},
                             CommandCase{"printInvoiceCopy",
                                         printInvoiceCopy,
                                         44,
                                         {{"COPIA DE", 50, 60}, {"FACTURA", 50, 200}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintCommandsTest, ALabelPrinterGetsItsOwnDots) {
    ::setenv("PRINTER", "label203", 1);
    // The fields stay empty because this command prints its own words.
    Fields fields;
    printInvoiceCopy(fields, kProcessPrinter);
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].printerUri, "ipp://localhost/printers/label203");
    const std::string pdf = PrivateScheduler::output("label203");
    const auto pages = test::readPdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    // 100 x 50 mm in points. With a tolerance of 0.01 a page rounded to 283 x 142 whole points
    // would fail.
    EXPECT_NEAR(pages[0].width, 283.46, 0.01);
    EXPECT_NEAR(pages[0].height, 141.73, 0.01);
    expectPage(pdf, kLabelAt203, 44, {{"COPIA DE", 50, 60}, {"FACTURA", 50, 200}});
}

// --- The same label on every resolution ---------------------------------------------------------

// A printed line in millimetres from the printable area's top-left corner.
struct LineInMm {
    std::string text;
    // The bottom is the top plus the cell's height, ascent to descent, so it shows where the white
    // cell ends and not just the letters.
    double left, top, bottom;
};

std::vector<LineInMm> printedLinesInMm(const Medium& medium) {
    const auto pages = test::readPdfWords(PrivateScheduler::output(medium.queue));
    if (pages.empty()) {
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the failure is recorded by hand; the caller then stops at its check of the line
        // count.
        ADD_FAILURE() << medium.queue << " printed no page";
        return {};
    }
    constexpr double kMmPerPoint = 25.4 / 72.0;
    std::vector<LineInMm> lines;
    for (const Line& line : linesOf(pages[0])) {
        // The margins are taken off because the queues have different ones; what remains can be
        // compared between printers.
        lines.push_back({line.text, (line.x - medium.marginLeft) * kMmPerPoint,
                         (line.y - medium.marginTop) * kMmPerPoint,
                         (line.y + line.height - medium.marginTop) * kMmPerPoint});
    }
    return lines;
}

// Prints with a printer object of its own, so that each queue is chosen afresh.
std::vector<LineInMm> printOn(const Medium& medium, PrintCommand command) {
    ::setenv("PRINTER", medium.queue, 1);
    // Declared before the printer that refers to it, so it is destroyed after it.
    CupsPrintSpooler system;
    Printer printer(system);
    Fields fields;
    // All eight lines are filled, so that each has a place to compare and a neighbour to run into.
    fields.lines = {"IMPORTADO POR:",
                    "DISTRIBUIDORA ALZOR, S.A. DE C.V.",
                    "RIO TALMEZ No. 5819, COL. EL MIRADOR",
                    "PUERTOVERDE, LAGUNAS, MEXICO.",
                    "RFC: ALZ9503016K7 C.P. 51627",
                    "HECHO EN CHINA",
                    "PEDIMENTO No. 3427",
                    "CONTENIDO: 1 PIEZA"};
    // Hands the command this function's own printer; the reference is good for the length of the
    // call, which is all the command needs.
    command(fields, [&]() -> LabelPrinter& { return printer; });
    // The returned list is dropped; the call stands here for its wait, so that the output is not
    // read before the queue is done.
    PrivateScheduler::waitForJobsAfter(PrivateScheduler::lastJobId());
    return printedLinesInMm(medium);
}

struct ResolutionCase {
    const char* name;
    PrintCommand command;
    // Checked on the reference print, so that a blank or partial page cannot serve as the measure
    // for the others.
    std::size_t lineCount;
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.name;
}

class SameLabelTest : public PrintCommandsTest,
                      public ::testing::WithParamInterface<ResolutionCase> {};

// The layouts are dots of a 203-dpi label printer; printers of 300 and 600 dpi get them scaled,
// so every line stands where it stands on the label printer, to within one of its dots, and no
// line's box runs into the next one's. (Unscaled, at 600 dpi each line's box covered two thirds
// of the next one's.)
TEST_P(SameLabelTest, StandsAtTheSamePlacesInMillimetresAndNoLinesOverlap) {
    // About 0.125 mm.
    constexpr double kOneLabelPrinterDot = 25.4 / 203;
    const std::vector<LineInMm> reference = printOn(kLabelAt203, GetParam().command);
    ASSERT_EQ(reference.size(), GetParam().lineCount);
    for (const Medium& medium : {kLabelAt203, kLabelAt300, kLetterAt600}) {
        SCOPED_TRACE(medium.queue);
        // The label printer's own page is not printed twice. Its comparison with itself proves
        // nothing, but the overlap check below still counts for it.
        const std::vector<LineInMm> lines =
            medium.dpi == 203 ? reference : printOn(medium, GetParam().command);
        ASSERT_EQ(lines.size(), reference.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].text);
            EXPECT_EQ(lines[i].text, reference[i].text);
            EXPECT_NEAR(lines[i].left, reference[i].left, kOneLabelPrinterDot);
            EXPECT_NEAR(lines[i].top, reference[i].top, kOneLabelPrinterDot);
            // Rounding each position and the letters' height to whole dots may let two cells
            // (ascent to descent) touch by a fraction of a dot: 0.4 of one at 300 dpi.
            if (i + 1 < lines.size()) {
                // On the label printer an 11-point line has an em of 31 dots, so its cell is 31 *
                // 1.117 = 34.6 dots high within a spacing of 35. So little room is left that
                // rounding can use it up, hence the allowance of one printer dot, 0.085 mm at 300
                // dpi.
                EXPECT_LE(lines[i].bottom, lines[i + 1].top + 25.4 / medium.dpi)
                    << "runs into " << lines[i + 1].text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, SameLabelTest,
                         ::testing::Values(ResolutionCase{"printTemplate", printTemplate, 8},
                                           ResolutionCase{"printFragile", printFragile, 1},
                                           ResolutionCase{"printInvoiceCopy", printInvoiceCopy, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no text on any line the template must still open, send and complete a document; the
// quantity is honoured and set back as for a full label.
TEST_F(PrintCommandsTest, AnEmptyLabelIsStillAJobOfOneBlankPage) {
    Fields fields;
    fields.quantity = "2";
    printTemplate(fields, kProcessPrinter);
    EXPECT_EQ(fields.quantity, "1");
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 2);
    const auto pages = test::readPdfWords(PrivateScheduler::output("label"));
    // A page must exist before its words are looked at; no words on no page would prove nothing.
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(pages[0].words.empty());
}

// --- Copy counts that CUPS would refuse ----------------------------------------------------------

struct CopiesCase {
    // The text as typed, so the conversion to a number and the cut to 16 bits are part of what is
    // tested.
    const char* quantity;
    std::optional<int> recorded; // none: no copy count goes with the job; the printer makes one
};

void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << c.quantity;
}

class CopiesTest : public PrintCommandsTest, public ::testing::WithParamInterface<CopiesCase> {};

// A quantity that yields no usable count is no error: the command succeeds, sends one job and sets
// the field back to 1.
TEST_P(CopiesTest, CountsBelowOnePrintTheDefaultSingleCopy) {
    Fields fields;
    fields.quantity = GetParam().quantity;
    printFragile(fields, kProcessPrinter);
    EXPECT_EQ(fields.quantity, "1");
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "completed");
    EXPECT_EQ(jobs[0].copies, GetParam().recorded);
}

// 40000 is -25536 in the printer's 16-bit copy count, 65537 is 1.
INSTANTIATE_TEST_SUITE_P(Quantities, CopiesTest,
                         ::testing::Values(CopiesCase{"0", std::nullopt},
                                           CopiesCase{"-2", std::nullopt},
                                           CopiesCase{"40000", std::nullopt},
                                           CopiesCase{"65537", 1}),
                         [](const auto& info) {
                             std::string name = info.param.quantity;
                             // GoogleTest does not accept a minus sign in a test name, so "-2"
                             // becomes "Minus2", while "0" becomes "Q0".
                             return name[0] == '-' ? "Minus" + name.substr(1) : "Q" + name;
                         });

// --- Failures ------------------------------------------------------------------------------------

void removeSchedulerDefault() {
    // Deleting the queue that is the default leaves the scheduler without one. The steps cannot be
    // swapped, because a queue must exist to be made the default. The NoDefaultPrinter case later
    // mends this by naming label again.
    test::runToolOrFail("lpadmin", {"-p", "spare", "-v", "file:///dev/null"});
    test::runToolOrFail("lpadmin", {"-d", "spare"});
    test::runToolOrFail("lpadmin", {"-x", "spare"});
}

// Returned by value: callers pass its c_str() within one statement, which is as long as the
// temporary string lives.
std::string deadSocket() {
    return PrivateScheduler::folder() + "/nobody-listens.sock";
}

struct FailureCase {
    const char* name;
    std::function<void(Fields&)> arrange;
    // Takes away the cause and nothing else, so the second attempt meets whatever state the failed
    // one left in the printer object.
    std::function<void(Fields&)> mend;
    const char* className;
    std::function<std::string()> message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureTest : public PrintCommandsTest, public ::testing::WithParamInterface<FailureCase> {};

// Each case breaks one thing, expects the command to throw with the given class and message, then
// mends it and prints again on the same printer object. The second print succeeding shows that a
// failure leaves no document open, which would be refused as printing in progress.
TEST_P(FailureTest, ReportsItsMessageKeepsTheQuantityAndTheNextCommandTriesAgain) {
    const FailureCase& c = GetParam();
    Fields fields;
    fields.quantity = "7";
    c.arrange(fields);
    // Read after arrange, because two of the cases change the quantity themselves: for
    // InvalidQuantity the text to be kept is "3 " with its space, not "7".
    const std::string typed = fields.quantity;
    try {
        printFragile(fields, kProcessPrinter);
        // Reached if the command returns normally; without it a command that wrongly succeeds
        // would slip past the checks in the handler.
        ADD_FAILURE() << "the command did not fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.className(), c.className);
        EXPECT_EQ(e.message(), c.message());
    }
    EXPECT_EQ(fields.quantity, typed);
    // Done for all cases, before the jobs are asked for, so that a case with a dead socket does
    // not keep the CUPS client from the scheduler.
    cupsSetServer(nullptr);
    EXPECT_TRUE(newJobs().empty());

    c.mend(fields);
    printFragile(fields, kProcessPrinter);
    EXPECT_EQ(fields.quantity, "1");
    // Still counted from SetUp, so the one job is the second attempt's and the failed one has
    // added none.
    EXPECT_EQ(newJobs().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureTest,
    ::testing::Values(
        FailureCase{"InvalidQuantity", [](Fields& f) { f.quantity = "3 "; },
                    [](Fields& f) { f.quantity = "3"; }, "EConvertError",
                    [] { return std::string("'3 ' is not a valid integer value"); }},
        FailureCase{"NoDefaultPrinter", [](Fields&) { removeSchedulerDefault(); },
                    [](Fields&) {
                        test::runToolOrFail("lpadmin", {"-d", "label"});
                    },
                    "EPrinter",
                    [] { return std::string("There is no default printer currently selected"); }},
        FailureCase{"SchedulerNotRunning", [](Fields&) { cupsSetServer(deadSocket().c_str()); },
                    [](Fields&) { cupsSetServer(nullptr); }, "EOSError",
                    [] {
                        // 1282 is 0x0502, the value of IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, shown
                        // as the system error code.
                        return std::string("Win32 Error.  Code: 1282.\nThe print server is not "
                                           "running or cannot be reached.");
                    }},
        // The printer is chosen; then its scheduler goes away before the job is sent.
        FailureCase{"SchedulerGoneWhenTheJobIsSent",
                    [](Fields&) {
                        // Setting the copies makes the printer object choose its queue while the
                        // scheduler still answers. The failure therefore comes at the sending, as
                        // an EPrinter naming label, and not as the EOSError of the case above.
                        processPrinter().setNumCopies(1);
                        cupsSetServer(deadSocket().c_str());
                    },
                    [](Fields&) { cupsSetServer(nullptr); }, "EPrinter",
                    [] {
                        // The first line is the printer object's own and names the queue; the
                        // spooler's reason follows on the next line.
                        return std::string("The printer label did not take the job; nothing was "
                                           "printed.\nThe print server is not running or cannot "
                                           "be reached.");
                    }},
        FailureCase{"QueueRejectingJobs",
                    [](Fields&) { test::runToolOrFail("cupsreject", {"label"}); },
                    [](Fields&) { test::runToolOrFail("cupsaccept", {"label"}); }, "EPrinter",
                    [] {
                        // The queue still exists and can be chosen, so the refusal also comes at
                        // the sending.
                        return std::string("The printer label did not take the job; nothing was "
                                           "printed.\nDestination \"label\" is not accepting "
                                           "jobs.");
                    }},
        FailureCase{"MoreCopiesThanThePrinterTakes", [](Fields& f) { f.quantity = "10000"; },
                    [](Fields& f) { f.quantity = "9"; }, "EPrinter",
                    [] {
                        // 10000 fits in the 16-bit copy count, so it reaches CUPS unchanged and is
                        // refused there, unlike 40000, which turns negative and prints.
                        return std::string("The printer label did not take the job; nothing was "
                                           "printed.\nBad copies value 10000.");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- One printer, one job at a time --------------------------------------------------------------

TEST_F(PrintCommandsTest, ThePrinterChosenFirstStaysWhenTheDefaultChanges) {
    Fields fields;
    printFragile(fields, kProcessPrinter);
    // Changed between two commands on the same printer object. Both jobs must go to label, so the
    // new default is not picked up by an object that has already chosen.
    test::runToolOrFail("lpadmin", {"-d", "label203"});
    printInvoiceCopy(fields, kProcessPrinter);
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].printerUri, "ipp://localhost/printers/label");
    EXPECT_EQ(jobs[1].printerUri, "ipp://localhost/printers/label");
}

// The windows stay alive while the document goes to the scheduler; a print command clicked then
// meets the open job and is refused, and the running job completes.
TEST_F(PrintCommandsTest, ACommandStartedDuringAJobIsRefused) {
    Fields first = templateFields();
    first.quantity = "2";
    Fields second;
    second.quantity = "5";
    // Stays as it is if the timer's function never runs, so a command that stops handling events
    // while it sends fails with a message that says so.
    std::string nestedFailure = "the second command did not run during the job";
    // A zero timer fires when events are next handled. No event loop runs in the test itself, so
    // that has to happen inside printTemplate, while its job is open.
    QTimer::singleShot(0, [&] {
        try {
            printFragile(second, kProcessPrinter);
            nestedFailure = "the second command printed";
        } catch (const Error& e) {
            // Caught here because Qt does not support exceptions passing through its event loop.
            nestedFailure = e.className() + ": " + e.message();
        }
    });

    printTemplate(first, kProcessPrinter);

    EXPECT_EQ(nestedFailure, "EPrinter: Printing in progress");
    // The refused command keeps its quantity, and the running one is set back to 1 as usual. Its
    // job must still carry 2 copies: the attempt with 5 may not alter the open document.
    EXPECT_EQ(second.quantity, "5");
    EXPECT_EQ(first.quantity, "1");
    const auto jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 2);
}

} // namespace
} // namespace marbete
