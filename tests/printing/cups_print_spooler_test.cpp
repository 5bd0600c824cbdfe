// The print system over CUPS against the private scheduler, checked with CUPS' own tools: the
// default printer as lpstat shows it, the printers' settings as the scheduler publishes them,
// and jobs as the scheduler records them.
#include "printing/cups/cups_print_spooler.h"

#include "printing/cups/page_canvas.h"
#include "support/fake_print_spooler.h"
#include "support/private_scheduler.h"
#include "support/tool_run.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace marbete {
namespace {

using test::PrivateScheduler;

// Starts from the private scheduler's baseline and afterwards points the CUPS client back at its
// default server. The setting made by cupsSetServer outlives a test body, so a case that aimed it
// at a dead socket would otherwise hand that on to whatever runs next in the process.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { PrivateScheduler::restoreBaseline(); }
    void TearDown() override { cupsSetServer(nullptr); }
};

// The default destination that `lpstat -d` reports, if any.
std::optional<std::string> lpstatDefault() {
    const std::string out = test::runTool("lpstat", {"-d"}).out;
    const std::string lead = "system default destination: ";
    // With no default, or with PRINTER naming an unknown queue, lpstat prints something else and
    // the lead is missing; that reads as no default.
    const std::size_t at = out.find(lead);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string name = out.substr(at + lead.size());
    // From "system default destination: label" and a line break, this keeps "label". Without a
    // line break, find gives npos and the rest is kept whole.
    return name.substr(0, name.find('\n'));
}

// lpadmin can set a default but has no option to clear it, so a spare queue is made the default
// and then deleted. The order matters: -d needs an existing queue, and the deletion is what leaves
// the scheduler with no default.
void removeSchedulerDefault() {
    test::runToolOrFail("lpadmin", {"-p", "spare", "-v", "file:///dev/null"});
    test::runToolOrFail("lpadmin", {"-d", "spare"});
    test::runToolOrFail("lpadmin", {"-x", "spare"});
}

// CUPS reads the user's own default from ~/.cups/lpoptions. HOME must be set, since a path cannot
// be built from a null pointer. An older file is replaced, because the stream truncates it.
void writeUserLpoptions(const std::string& line) {
    const auto folder = std::filesystem::path(std::getenv("HOME")) / ".cups";
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of this statement, so the line is in the file before
    // the spooler looks for it.
    std::ofstream(folder / "lpoptions") << line << "\n";
}

// --- The default printer ---------------------------------------------------------------------

struct DefaultCase {
    const char* name;
    // Called in the test body, after SetUp, so that what it changes is not undone by
    // restoreBaseline.
    std::function<void()> arrange;
    std::optional<std::string> expected;
};

// GoogleTest prints the parameter through this; without it a failing case would show up as raw
// bytes.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultPrinterTest : public SchedulerTest,
                           public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultPrinterTest, IsTheOneLpstatShows) {
    GetParam().arrange();
    // Having no default is an answer, not a failure: in the nullopt cases both failure and name
    // must be empty. The name is checked against the table and against lpstat, so a wrong table
    // entry cannot pass unnoticed.
    const DefaultPrinterAnswer answer = CupsPrintSpooler().defaultPrinter();
    EXPECT_FALSE(answer.failure.has_value());
    EXPECT_EQ(answer.name, GetParam().expected);
    EXPECT_EQ(answer.name, lpstatDefault());
}

// The baseline default is label, so the cases expecting label203 show an override at work. A
// variable naming an unknown queue must give no default rather than fall back to label. The last
// argument names the tests, for which GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, DefaultPrinterTest,
    ::testing::Values(
        DefaultCase{"SchedulersDefault", [] {}, "label"},
        DefaultCase{"PrinterVariable", [] { ::setenv("PRINTER", "label203", 1); }, "label203"},
        DefaultCase{"LpdestVariable", [] { ::setenv("LPDEST", "label203", 1); }, "label203"},
        DefaultCase{"LpdestBeforePrinter",
                    [] {
                        ::setenv("LPDEST", "label203", 1);
                        ::setenv("PRINTER", "label", 1);
                    },
                    "label203"},
        DefaultCase{"VariableNamingNoQueue", [] { ::setenv("PRINTER", "ghost", 1); }, std::nullopt},
        DefaultCase{"UserLpoptions", [] { writeUserLpoptions("Default label203"); }, "label203"},
        DefaultCase{"NoDefaultAtAll", removeSchedulerDefault, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, AnUnreachableSchedulerIsAFailureWithItsCode) {
    // CUPS takes a server name that starts with a slash as a domain socket.
    const std::string socket = PrivateScheduler::folder() + "/nobody-listens.sock";
    cupsSetServer(socket.c_str());
    const DefaultPrinterAnswer answer = CupsPrintSpooler().defaultPrinter();
    ASSERT_TRUE(answer.failure.has_value());
    EXPECT_EQ(answer.failure->code, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
    EXPECT_EQ(answer.failure->text, "The print server is not running or cannot be reached.");
    // The list has to fail too: an empty list alone could not be told from a scheduler without
    // queues.
    EXPECT_TRUE(CupsPrintSpooler().printers().failure.has_value());
}

TEST_F(SchedulerTest, ListsEveryQueue) {
    const PrinterListAnswer answer = CupsPrintSpooler().printers();
    EXPECT_FALSE(answer.failure.has_value());
    // Vectors compare element by element, so the queues must also come back in this order.
    EXPECT_EQ(answer.names, (std::vector<std::string>{"label", "label203", "label300"}));
}

// --- Device settings -----------------------------------------------------------------------------

struct SettingsCase {
    const char* queue;
    // Empty for a queue the scheduler does not have: ghost must give no settings, not some
    // fallback.
    std::optional<DeviceSettings> expected;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.queue;
}

class DeviceSettingsTest : public SchedulerTest,
                           public ::testing::WithParamInterface<SettingsCase> {};

// The Generic PDF driver's defaults and those of the tests' own 203-dpi label printer
// (tests/printing/label-printer-203dpi.ppd), as the scheduler derives them from the drivers.
TEST_P(DeviceSettingsTest, AreThePrintersDefaults) {
    EXPECT_EQ(CupsPrintSpooler().defaultDeviceSettings(GetParam().queue), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Queues, DeviceSettingsTest,
                         ::testing::Values(SettingsCase{"label", test::letterAt600()},
                                           SettingsCase{"label203", test::labelAt203()},
                                           SettingsCase{"ghost", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.queue); });

// --- Jobs ----------------------------------------------------------------------------------------

std::string onePagePdf() {
    // Uses the settings that the Queues cases expect of label, so the page fits the queue it is
    // sent to.
    auto page = PageCanvas::open(test::letterAt600());
    page->drawText(50, 60, "PRUEBA", CanvasFont());
    return page->finish();
}

JobAnswer submitToLabel(int copies) {
    // Never raised, so submit runs through to its own answer.
    GiveUpSignal waited;
    return CupsPrintSpooler().submit("label", onePagePdf(), copies, waited);
}

struct CopiesCase {
    const char* name;
    int copies;
    std::optional<int> recorded; // none: the job carries no copy count, so the printer makes one
};

void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << c.name;
}

class JobCopiesTest : public SchedulerTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(JobCopiesTest, OneJobWithAnEmptyNameAndTheCopyCount) {
    // Read before submitting, so that the jobs after this number are the test's own. The size
    // check further down then guards jobs[0].
    const int before = PrivateScheduler::lastJobId();
    const JobAnswer answer = submitToLabel(GetParam().copies);
    ASSERT_TRUE(answer.accepted) << answer.message;
    const auto jobs = PrivateScheduler::waitForJobsAfter(before);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, answer.jobId);
    EXPECT_EQ(jobs[0].state, "completed");
    EXPECT_EQ(jobs[0].copies, GetParam().recorded);
    EXPECT_EQ(jobs[0].name, "");
    EXPECT_EQ(jobs[0].printerUri, "ipp://localhost/printers/label");
}

// Zero and negative counts are accepted but travel without a copy count; -32768 is the lowest
// value a 16-bit count can hold.
INSTANTIATE_TEST_SUITE_P(Counts, JobCopiesTest,
                         ::testing::Values(CopiesCase{"Three", 3, 3}, CopiesCase{"One", 1, 1},
                                           CopiesCase{"Zero", 0, std::nullopt},
                                           CopiesCase{"MinusTwo", -2, std::nullopt},
                                           CopiesCase{"MinusMost", -32768, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::function<void()> arrange;
    int copies;
    std::function<std::string()> message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class JobRefusalTest : public SchedulerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JobRefusalTest, GivesTheSpoolersReasonAndLeavesNoJob) {
    const int before = PrivateScheduler::lastJobId();
    // Comes after lastJobId, because one of the cases turns the CUPS client away from the
    // scheduler.
    GetParam().arrange();
    const JobAnswer answer = submitToLabel(GetParam().copies);
    // Undone before the jobs are asked for, so that a query through this process's CUPS client
    // would reach the private scheduler again.
    cupsSetServer(nullptr);
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.message, GetParam().message());
    EXPECT_TRUE(PrivateScheduler::waitForJobsAfter(before).empty());
}

// The first two reasons are the scheduler's own words, passed on unchanged. The third is the text
// for a server that cannot be reached, the same one that defaultPrinter reports.
INSTANTIATE_TEST_SUITE_P(
    Refusals, JobRefusalTest,
    ::testing::Values(
        RefusalCase{"MoreCopiesThanThePrinterTakes", [] {}, 10000,
                    [] { return std::string("Bad copies value 10000."); }},
        RefusalCase{"QueueRejectingJobs", [] { test::runToolOrFail("cupsreject", {"label"}); }, 1,
                    [] { return std::string("Destination \"label\" is not accepting jobs."); }},
        RefusalCase{"SchedulerUnreachable",
                    [] { cupsSetServer((PrivateScheduler::folder() + "/none.sock").c_str()); }, 1,
                    [] {
                        return std::string("The print server is not running or cannot be "
                                           "reached.");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete
