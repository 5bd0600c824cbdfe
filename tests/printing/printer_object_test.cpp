// The printer object's selection rules, refusals and job state, against a scripted print system.
#include "printing/printer.h"

#include "core/error.h"
#include "support/fake_print_spooler.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace marbete {
namespace {

using test::FakePrintSpooler;

// The tests compare these texts whole with the messages of the errors raised, so a change of
// wording in the printer has to be made here too. kNoDefault is expected in three situations: no
// default name, a default that is not in the list, and an empty list.
const char* const kNoDefault = "There is no default printer currently selected";
const char* const kNotSupported = "Operation not supported on selected printer";
const char* const kNotValid = "Printer selected is not valid";
const char* const kInProgress = "Printing in progress";
const char* const kNotPrinting = "Printer is not currently printing";

// Both fields empty stand for a step that raised nothing, which is why several tests check for
// success by comparing message with an empty string.
struct Failure {
    std::string className;
    std::string message;
};

// The failure that `step` raises, or an empty one when it raises none.
Failure failureOf(const std::function<void()>& step) {
    // Errors of another type are not caught here; they leave the helper and fail the test. The two
    // texts are copied into strings, so they outlive the exception.
    try {
        step();
    } catch (const Error& e) {
        return {e.className(), e.message()};
    }
    return {};
}

// The order matters: the printer is chosen when the copies are set, and a count set after beginDoc
// is refused with kInProgress. An error in one step skips the rest, so a failed selection never
// opens a job.
void printOneJob(Printer& printer, int copies) {
    printer.setNumCopies(copies);
    printer.beginDoc();
    printer.textOut(50, 60, "HOLA");
    printer.endDoc();
}

// --- Selecting the printer -------------------------------------------------------------------

struct SelectionCase {
    const char* name;
    // Changes the fake's working defaults before the printer object exists, so the fault is in
    // place whenever the printer asks.
    std::function<void(FakePrintSpooler&)> arrange;
    Failure expected;
    bool atBeginDoc; // the failure comes when the job opens, not when the copies are set
    bool triesAgain; // once the system is mended, the next command succeeds
};

// GoogleTest finds this overload by argument type and shows the case's name in its output instead
// of the raw bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, FailsWithItsMessageAndPrintsNothing) {
    const SelectionCase& c = GetParam();
    FakePrintSpooler system;
    c.arrange(system);
    Printer printer(system);

    // In the first branch setNumCopies stands outside failureOf on purpose: the selection must
    // succeed there, and an error from it would end the test as an uncaught exception.
    if (c.atBeginDoc) {
        printer.setNumCopies(1);
        const Failure failure = failureOf([&] { printer.beginDoc(); });
        EXPECT_EQ(failure.className, c.expected.className);
        EXPECT_EQ(failure.message, c.expected.message);
    } else {
        const Failure failure = failureOf([&] { printer.setNumCopies(1); });
        EXPECT_EQ(failure.className, c.expected.className);
        EXPECT_EQ(failure.message, c.expected.message);
    }
    EXPECT_FALSE(printer.printing());
    EXPECT_TRUE(system.submissions.empty());

    // A second, untouched fake supplies the working answers. They are copied into system, because
    // the printer keeps asking that object and its submissions are the ones counted below.
    FakePrintSpooler mended;
    system.defaultAnswer = mended.defaultAnswer;
    system.listAnswer = mended.listAnswer;
    system.settings = mended.settings;
    // Runs on the same Printer, so it shows what the first failure left behind: either the
    // selection is made afresh and one job goes out, or the old failure comes back although the
    // answers are now good.
    const Failure next = failureOf([&] { printOneJob(printer, 1); });
    if (c.triesAgain) {
        EXPECT_EQ(next.message, "");
        EXPECT_EQ(system.submissions.size(), 1u);
    } else {
        EXPECT_EQ(next.message, c.expected.message) << "the selection is not repeated";
        EXPECT_TRUE(system.submissions.empty());
    }
}

// In the cases that recover, no printer had been settled on. The last two had found the printer
// label and failed on its settings, and that outcome stays with the object even after the settings
// are mended.
INSTANTIATE_TEST_SUITE_P(
    Failures, SelectionTest,
    ::testing::Values(
        SelectionCase{"NoDefaultPrinter",
                      [](FakePrintSpooler& s) { s.defaultAnswer = {}; },
                      {"EPrinter", kNoDefault},
                      false,
                      true},
        SelectionCase{"DefaultNotAmongThePrinters",
                      [](FakePrintSpooler& s) { s.defaultAnswer.name = "ghost"; },
                      {"EPrinter", kNoDefault},
                      false,
                      true},
        SelectionCase{"NoPrintersAtAll",
                      [](FakePrintSpooler& s) { s.listAnswer.names.clear(); },
                      {"EPrinter", kNoDefault},
                      false,
                      true},
        SelectionCase{"QuestionFails",
                      [](FakePrintSpooler& s) {
                          // The answer has no name, as in the NoDefaultPrinter case, but also a
                          // system failure, and the failure decides: EOSError with code and text
                          // instead of kNoDefault.
                          s.defaultAnswer = {std::nullopt, SystemFailure{1282, "No scheduler."}};
                      },
                      {"EOSError", "Win32 Error.  Code: 1282.\nNo scheduler."},
                      false,
                      true},
        SelectionCase{"QuestionFailsWithoutCode",
                      [](FakePrintSpooler& s) {
                          // Code 0 is still reported as a system failure, with the code line kept
                          // and a general sentence after it.
                          s.defaultAnswer = {std::nullopt, SystemFailure{0, ""}};
                      },
                      {"EOSError", "Win32 Error.  Code: 0.\nA Win32 API function failed"},
                      false,
                      true},
        SelectionCase{"ListingFails",
                      [](FakePrintSpooler& s) {
                          // The list is empty here as in NoPrintersAtAll, yet the expected error
                          // differs, so the failure has to be looked at before the names.
                          s.listAnswer = {{}, SystemFailure{1280, "Internal error."}};
                      },
                      {"EOSError", "Win32 Error.  Code: 1280.\nInternal error."},
                      false,
                      true},
        SelectionCase{"SettingsUnreadable",
                      [](FakePrintSpooler& s) { s.settings["label"] = std::nullopt; },
                      {"EPrinter", kNotSupported},
                      false,
                      false},
        SelectionCase{"NoDeviceContextFromTheSettings",
                      [](FakePrintSpooler& s) { s.settings["label"]->dotsPerInchY = 0; },
                      {"EPrinter", kNotValid},
                      true,
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, KeepsTheFirstPrinterWhenTheDefaultChanges) {
    FakePrintSpooler system;
    // The second printer is listed and has settings of its own, so nothing but the remembered
    // choice keeps the second job away from it.
    system.listAnswer.names = {"label", "office"};
    system.settings["office"] = test::labelAt203();
    Printer printer(system);

    printOneJob(printer, 1);
    system.defaultAnswer.name = "office";
    printOneJob(printer, 1);

    ASSERT_EQ(system.submissions.size(), 2u);
    EXPECT_EQ(system.submissions[0].printer, "label");
    EXPECT_EQ(system.submissions[1].printer, "label");
    // One question for two jobs: the second command reuses the printer already chosen and does not
    // ask for the default again.
    EXPECT_EQ(system.defaultQuestions, 1);
}

// --- Copy count -------------------------------------------------------------------------------

struct CopiesCase {
    int quantity;
    int copies; // as the printer's settings hold it
};

void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << c.quantity;
}

class CopiesTest : public ::testing::TestWithParam<CopiesCase> {};

// The count is cut, not refused: 40000 is above 32767 and becomes 40000 - 65536 = -25536, while
// 70000 loses one full turn and becomes 70000 - 65536 = 4464. Zero and negative counts reach the
// spooler as they are.
TEST_P(CopiesTest, KeepsTheLowSixteenBitsAsASignedNumber) {
    FakePrintSpooler system;
    Printer printer(system);
    printOneJob(printer, GetParam().quantity);
    ASSERT_EQ(system.submissions.size(), 1u);
    EXPECT_EQ(system.submissions[0].copies, GetParam().copies);
}

// The values sit on both sides of each turn: 32767 stays and 32768 changes sign, 65536 gives 0 and
// 65537 gives 1. The largest int has all its low sixteen bits set, hence -1; the smallest has none
// set, hence 0.
INSTANTIATE_TEST_SUITE_P(Quantities, CopiesTest,
                         ::testing::Values(CopiesCase{3, 3}, CopiesCase{1, 1}, CopiesCase{0, 0},
                                           CopiesCase{-2, -2}, CopiesCase{32767, 32767},
                                           CopiesCase{32768, -32768}, CopiesCase{40000, -25536},
                                           CopiesCase{65536, 0}, CopiesCase{65537, 1},
                                           CopiesCase{70000, 4464}, CopiesCase{2147483647, -1},
                                           CopiesCase{-2147483647 - 1, 0}),
                         [](const auto& info) {
                             // A test name may not contain a minus sign, so -2 becomes Minus2. The
                             // number is widened to long long before it is negated, because the
                             // smallest int has no positive counterpart in int.
                             const int q = info.param.quantity;
                             return (q < 0 ? "Minus" : "") +
                                    std::to_string(q < 0 ? -(long long)q : q);
                         });

// The second count is the smaller one, so a count that was kept from the first job or added to it
// would show up.
TEST(Copies, EachJobTakesTheCountSetForIt) {
    FakePrintSpooler system;
    Printer printer(system);
    printOneJob(printer, 4);
    printOneJob(printer, 2);
    ASSERT_EQ(system.submissions.size(), 2u);
    EXPECT_EQ(system.submissions[1].copies, 2);
}

// --- Job state -----------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    // Runs on a fresh printer, and the last call is the one meant to be refused. If an earlier
    // call failed instead, its message would have to match as well for the case to pass.
    std::function<void(Printer&)> steps;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithEPrinter) {
    FakePrintSpooler system;
    // Declared after system, so it is destroyed first. The cases that stop in mid-job leave a job
    // open, and the destructor still sends that job to system.
    Printer printer(system);
    const Failure failure = failureOf([&] { GetParam().steps(printer); });
    EXPECT_EQ(failure.className, "EPrinter");
    EXPECT_EQ(failure.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    OutOfTurn, RefusalTest,
    ::testing::Values(
        RefusalCase{"TextOutWithoutAJob", [](Printer& p) { p.textOut(50, 60, "X"); }, kNotPrinting},
        RefusalCase{"EndDocWithoutAJob", [](Printer& p) { p.endDoc(); }, kNotPrinting},
        RefusalCase{"TextOutAfterTheJobEnded",
                    [](Printer& p) {
                        // A complete job first: once it has ended the printer is back in the same
                        // state as before any job, so the text is refused just as in
                        // TextOutWithoutAJob.
                        printOneJob(p, 1);
                        p.textOut(50, 60, "X");
                    },
                    kNotPrinting},
        RefusalCase{"EndDocTwice",
                    [](Printer& p) {
                        // The helper already contains the first endDoc; the call after it is the
                        // second.
                        printOneJob(p, 1);
                        p.endDoc();
                    },
                    kNotPrinting},
        RefusalCase{"CopiesDuringAJob",
                    [](Printer& p) {
                        p.setNumCopies(1);
                        p.beginDoc();
                        p.setNumCopies(2);
                    },
                    kInProgress},
        RefusalCase{"BeginDocDuringAJob",
                    [](Printer& p) {
                        p.setNumCopies(1);
                        p.beginDoc();
                        p.beginDoc();
                    },
                    kInProgress}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobState, ARefusedCommandLeavesTheOpenJobGoingOn) {
    FakePrintSpooler system;
    Printer printer(system);
    printer.setNumCopies(3);
    printer.beginDoc();
    // The refused count must neither replace the 3 nor close the job. If it closed the job, the
    // textOut that follows would raise kNotPrinting.
    EXPECT_EQ(failureOf([&] { printer.setNumCopies(7); }).message, kInProgress);
    printer.textOut(50, 60, "SIGUE");
    printer.endDoc();
    ASSERT_EQ(system.submissions.size(), 1u);
    EXPECT_EQ(system.submissions[0].copies, 3);
}

// In these cases either reason or failure is filled, or neither, and that selects the second part
// of the message.
struct SpoolerRefusalCase {
    const char* name;
    const char* reason;                   // the spooler's own
    std::optional<SystemFailure> failure; // a call to the system that failed, in its place
    const char* message;
};

void PrintTo(const SpoolerRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SpoolerRefusalTest : public ::testing::TestWithParam<SpoolerRefusalCase> {};

TEST_P(SpoolerRefusalTest, IsReportedNamingThePrinterAndClosesTheJob) {
    FakePrintSpooler system;
    system.jobAnswer = {false, 0, GetParam().reason, GetParam().failure};
    Printer printer(system);
    // 10000 fits in sixteen bits and reaches the spooler unchanged; the refusal comes from the
    // scripted jobAnswer, not from a check of the number.
    const Failure failure = failureOf([&] { printOneJob(printer, 10000); });
    EXPECT_EQ(failure.className, "EPrinter");
    EXPECT_EQ(failure.message, GetParam().message);
    // The job must be closed even though endDoc failed. Otherwise the command below would be
    // refused with kInProgress as soon as it sets its copies.
    EXPECT_FALSE(printer.printing());

    system.jobAnswer = {true, 2, {}, std::nullopt};
    EXPECT_EQ(failureOf([&] { printOneJob(printer, 1); }).message, "");
}

// The message is a fixed sentence naming the printer, followed on a new line by the reason or by
// the system failure in its usual form. With neither, the sentence stands alone without a line
// break. A system failure is an EPrinter here, while during the selection it is an EOSError.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SpoolerRefusalTest,
    ::testing::Values(
        SpoolerRefusalCase{"WithItsReason", "Bad copies value 10000.", std::nullopt,
                           "The printer label did not take the job; nothing was printed.\n"
                           "Bad copies value 10000."},
        SpoolerRefusalCase{"WithoutAReason", "", std::nullopt,
                           "The printer label did not take the job; nothing was printed."},
        SpoolerRefusalCase{"WithTheSystemsFailure", "",
                           SystemFailure{1801, "The printer name is invalid."},
                           "The printer label did not take the job; nothing was printed.\n"
                           "Win32 Error.  Code: 1801.\nThe printer name is invalid."},
        SpoolerRefusalCase{"WithAFailureWithoutCode", "", SystemFailure{0, ""},
                           "The printer label did not take the job; nothing was printed.\n"
                           "Win32 Error.  Code: 0.\nA Win32 API function failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobState, AbortDropsThePage) {
    FakePrintSpooler system;
    Printer printer(system);
    printer.setNumCopies(1);
    printer.beginDoc();
    printer.textOut(50, 60, "A MEDIAS");
    // Unlike endDoc, this closes the job without a submission, and the same object can print again
    // straight away.
    printer.abort();
    EXPECT_FALSE(printer.printing());
    EXPECT_TRUE(system.submissions.empty());
    printOneJob(printer, 1);
    EXPECT_EQ(system.submissions.size(), 1u);
}

TEST(JobState, AJobStillOpenAtTheEndIsSent) {
    FakePrintSpooler system;
    {
        // The inner block ends the printer's life before the checks, so the submission seen below
        // was made by its destructor. The fake is declared outside and is still there to receive
        // it.
        Printer printer(system);
        printer.setNumCopies(2);
        printer.beginDoc();
        printer.textOut(50, 60, "ULTIMA");
    }
    ASSERT_EQ(system.submissions.size(), 1u);
    EXPECT_EQ(system.submissions[0].copies, 2);
}

// While the document goes to the spooler the application's events are handled; a print command
// that one of them starts meets the open job.
TEST(JobState, ACommandStartedWhileTheDocumentIsSentIsRefused) {
    FakePrintSpooler system;
    Printer printer(system);
    std::promise<void> nestedCommandRan;
    // Holds the submission until the nested command has run. This works because the submission
    // waits on another thread while the calling thread handles events; on the same thread the
    // timer could never fire. The future is shared because std::function needs a callable that can
    // be copied.
    system.whileSubmitting = [ran = nestedCommandRan.get_future().share()] { ran.wait(); };
    // Starts with a text that no error gives, so a timer that never fired fails the checks instead
    // of looking like a command that succeeded.
    Failure nested{"", "not run"};
    // Queued before the print starts, and run when printOneJob below handles events. failureOf
    // swallows the refusal, so set_value is reached and the held submission can go on.
    QTimer::singleShot(0, [&] {
        nested = failureOf([&] { printOneJob(printer, 5); });
        nestedCommandRan.set_value();
    });

    printOneJob(printer, 2);

    EXPECT_EQ(nested.className, "EPrinter");
    EXPECT_EQ(nested.message, kInProgress);
    ASSERT_EQ(system.submissions.size(), 1u);
    // The count is that of the outer job: the refused command's 5 did not leak into it.
    EXPECT_EQ(system.submissions[0].copies, 2);
    EXPECT_FALSE(printer.printing());
}

// A server that leaves a request unanswered past the limit fails the command, naming the
// printer it was for, not the server; the request learns that it was given up on, the action it
// left for that has run on the thread that gave up before the command failed, and the next
// command is not refused.
struct UnansweredCase {
    const char* name;
    // A pointer to the fake's hook that is to block, so one test body can stall either the
    // question for the default printer or the submission.
    std::function<void()> FakePrintSpooler::*slowStep;
    const char* message;
    bool documentSent; // the request given up on reached the spooler
};

void PrintTo(const UnansweredCase& c, std::ostream* os) {
    *os << c.name;
}

class UnansweredTest : public ::testing::TestWithParam<UnansweredCase> {};

TEST_P(UnansweredTest, FailsTheCommandAfterTheLimitSayingNothingWasPrinted) {
    const UnansweredCase& c = GetParam();
    FakePrintSpooler system;
    // Short enough to keep the test quick; it appears in the expected messages as 0.2 seconds.
    system.setAnswerLimit(std::chrono::milliseconds(200));
    Printer printer(system);
    std::promise<void> serverAnswers;
    // The chosen hook blocks until serverAnswers is set further down, well after the command has
    // given up.
    system.*c.slowStep = [answers = serverAnswers.get_future().share()] { answers.wait(); };

    const Failure failure = failureOf([&] { printOneJob(printer, 2); });

    EXPECT_EQ(failure.className, "EPrinter");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_FALSE(printer.printing());
    // A default-constructed thread id means that no action ran, which is expected when the stall
    // came before a document was sent. Otherwise the action must have run on this thread, the one
    // that gave up.
    EXPECT_EQ(system.giveUpActionRanOn.load(),
              c.documentSent ? std::this_thread::get_id() : std::thread::id());
    // The request given up on uses the print system until it ends.
    const int ended = system.requestsEnded;
    // The count of ended requests is read before this release. Read afterwards, it might already
    // include the late request, and the loop would wait its full time for another one.
    serverAnswers.set_value();
    // Waits at most 200 times 10 ms, about 2 seconds, for the late request to end, so that its
    // record is complete before it is checked and it no longer uses the local fake when the test
    // returns.
    for (int i = 0; i < 200 && system.requestsEnded == ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The late submission still reaches the fake's record once the server answers; what marks it
    // as not to be printed is the given-up flag checked next.
    ASSERT_EQ(system.submissions.size(), c.documentSent ? 1u : 0u);
    EXPECT_EQ(system.lastSubmissionGivenUp, c.documentSent);

    // The hook is still installed, but its future is now ready, so this command passes straight
    // through and adds one submission to the count above.
    EXPECT_EQ(failureOf([&] { printOneJob(printer, 1); }).message, "");
    EXPECT_EQ(system.submissions.size(), c.documentSent ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UnansweredTest,
    ::testing::Values(UnansweredCase{"WhileChoosingThePrinter",
                                     &FakePrintSpooler::whileAskingForTheDefault,
                                     "The print server did not answer within 0.2 seconds when "
                                     "asked for the default printer; nothing was printed.",
                                     false},
                      UnansweredCase{"WhileTheDocumentIsSent", &FakePrintSpooler::whileSubmitting,
                                     "The printer label did not answer within 0.2 seconds; "
                                     "nothing was printed, and the job is cancelled as soon as "
                                     "the printer answers.",
                                     true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete
