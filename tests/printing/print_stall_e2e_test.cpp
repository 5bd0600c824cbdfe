// The label window printing while the private scheduler stops answering (SIGSTOP) at one point
// of the job: the window keeps repainting and taking keys, the command fails once the print
// system's answer limit has passed with the quantity as typed, and after the scheduler goes on
// (SIGCONT) no job prints; the next command prints as usual. The measured times are written to
// the test's output.
#include "label/label_window.h"
#include "printing/cups/cups_print_spooler.h"
#include "printing/printer.h"

#include "controls/recording_reporter.h"
#include "support/private_scheduler.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

namespace marbete {
namespace {

using test::PrivateScheduler;
using namespace std::chrono_literals;

constexpr auto kAnswerLimit = 2000ms;

// What the operator reads: the printer the job was for, or the default printer that could not be
// asked, and that nothing was printed.
const char* const kNoAnswerWhileChoosing =
    "The print server did not answer within 2 seconds when asked for the default printer; nothing "
    "was printed.";
const char* const kNoAnswerFromLabel =
    "The printer label did not answer within 2 seconds; nothing was printed, and the job is "
    "cancelled as soon as the printer answers.";

// The scheduler's process, as scripts/test-printer recorded it.
pid_t schedulerPid() {
    int pid = 0;
    std::ifstream(PrivateScheduler::folder() + "/cupsd.pid") >> pid;
    return static_cast<pid_t>(pid);
}

// Lets the scheduler go on however the test ends.
class SchedulerStop {
public:
    void stop() {
        ASSERT_GT(schedulerPid(), 0);
        ::kill(schedulerPid(), SIGSTOP);
        stopped_ = true;
    }
    void resume() {
        if (stopped_.exchange(false)) {
            ::kill(schedulerPid(), SIGCONT);
        }
    }
    bool stopped() const { return stopped_; }
    ~SchedulerStop() { resume(); }

private:
    std::atomic<bool> stopped_{false};
};

// A request given up on runs on after the test's command, so what it uses lives to the end.
CupsPrintSpooler& printSystem() {
    static auto* const system = new CupsPrintSpooler;
    return *system;
}
Printer& printer() {
    static auto* const object = new Printer(printSystem());
    return *object;
}

// Counts the window's paints and notes when one comes after a given moment.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) { window->installEventFilter(this); }
    std::optional<qint64> paintedAt;
    const QElapsedTimer* clock = nullptr;
    bool watching = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (watching && event->type() == QEvent::Paint && !paintedAt) {
            paintedAt = clock->elapsed();
        }
        return false;
    }
};

struct StallCase {
    const char* name;
    std::optional<JobStage> stage; // none: stopped before the command chooses its printer
    bool jobCreated;               // the scheduler ends up with a job, which must be cancelled
    // The release is the job's point of no return: sent to a scheduler that then stops, it takes
    // effect when the scheduler goes on, which may start the job before the cancellation that
    // follows at once stops it. The job ends cancelled, but the queue may have begun its output.
    bool outputMayBegin;
    const char* message; // names the printer, never the scheduler's socket
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StallTest : public ::testing::TestWithParam<StallCase> {
protected:
    void SetUp() override {
        PrivateScheduler::restoreBaseline();
        printSystem().setAnswerLimit(kAnswerLimit);
    }
    void TearDown() override {
        printSystem().stageReached = nullptr;
        scheduler_.resume();
    }

    SchedulerStop scheduler_;
};

// The jobs after `before` once the late request has had its answers: each is given time to
// appear and to end.
std::vector<test::JobRecord> jobsAfterTheLateRequest(int before, bool jobExpected) {
    const auto deadline = std::chrono::steady_clock::now() + (jobExpected ? 30s : 2s);
    for (;;) {
        std::vector<test::JobRecord> jobs = PrivateScheduler::waitForJobsAfter(before);
        if ((jobExpected && !jobs.empty()) || std::chrono::steady_clock::now() > deadline) {
            return jobs;
        }
        std::this_thread::sleep_for(50ms);
    }
}

TEST_P(StallTest, TheWindowStaysAliveTheCommandFailsAfterTheLimitAndNothingPrintsLater) {
    const StallCase& c = GetParam();
    testing::RecordingReporter reporter;
    LabelWindow window([]() -> LabelPrinter& { return printer(); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int before = PrivateScheduler::lastJobId();
    if (c.stage) {
        // The printer is chosen first, so that the stop falls inside the job.
        window.setQuantityText("1");
        window.printFragileButton->click();
        ASSERT_TRUE(reporter.reports.empty()) << reporter.reports[0];
        before = PrivateScheduler::waitForJobsAfter(before).back().id;
        printSystem().stageReached = [this, stage = *c.stage](JobStage reached) {
            if (reached == stage) {
                scheduler_.stop();
            }
        };
    } else {
        scheduler_.stop();
    }
    std::filesystem::remove(PrivateScheduler::output("label"));

    window.setQuantityText("4");
    QElapsedTimer clock;
    PaintWatch paints(&window);
    paints.clock = &clock;
    std::optional<qint64> keyAt;
    QObject::connect(window.lineFields[7], &QLineEdit::textChanged,
                     [&] { keyAt = keyAt ? keyAt : clock.elapsed(); });
    constexpr qint64 kPokeAt = 500; // ms into the command, while the scheduler is stopped
    std::optional<bool> stoppedWhenPoked;
    QTimer::singleShot(kPokeAt, [&] {
        stoppedWhenPoked = scheduler_.stopped();
        paints.watching = true;
        window.update();
        window.lineFields[7]->setFocus();
        QCoreApplication::postEvent(
            window.lineFields[7],
            new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("Z")));
    });

    clock.start();
    window.printTemplateButton->click();
    const qint64 failedAt = clock.elapsed();

    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0], std::string("EPrinter: ") + c.message);
    EXPECT_EQ(window.quantityText(), "4");
    EXPECT_EQ(stoppedWhenPoked, true);
    ASSERT_TRUE(paints.paintedAt.has_value()) << "no repaint during the stall";
    ASSERT_TRUE(keyAt.has_value()) << "the key was not taken during the stall";
    EXPECT_LT(*paints.paintedAt - kPokeAt, 1000);
    EXPECT_LT(*keyAt - kPokeAt, 1000);
    EXPECT_GE(failedAt, kAnswerLimit.count());
    std::cout << "[ timings  ] " << c.name << ": repaint " << *paints.paintedAt - kPokeAt
              << " ms and key " << *keyAt - kPokeAt << " ms after they were asked for, "
              << "failure box at " << failedAt << " ms (limit " << kAnswerLimit.count() << " ms)\n";

    scheduler_.resume();
    const auto jobs = jobsAfterTheLateRequest(before, c.jobCreated);
    for (const test::JobRecord& job : jobs) {
        EXPECT_NE(job.state, "completed") << "job " << job.id << " printed after all";
    }
    EXPECT_EQ(jobs.size(), c.jobCreated ? 1u : 0u);
    if (!c.outputMayBegin) {
        EXPECT_FALSE(std::filesystem::exists(PrivateScheduler::output("label")));
    }

    // The scheduler answering again, the next command prints and the quantity goes back to 1.
    printSystem().stageReached = nullptr;
    reporter.reports.clear();
    window.printTemplateButton->click();
    EXPECT_TRUE(reporter.reports.empty()) << reporter.reports[0];
    EXPECT_EQ(window.quantityText(), "1");
    const auto next = PrivateScheduler::waitForJobsAfter(PrivateScheduler::lastJobId() - 1);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().state, "completed");
    EXPECT_EQ(next.back().copies, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StallTest,
    ::testing::Values(
        StallCase{"WhileChoosingThePrinter", std::nullopt, false, false, kNoAnswerWhileChoosing},
        StallCase{"BeforeTheJobIsCreated", JobStage::Connected, true, false, kNoAnswerFromLabel},
        StallCase{"BeforeTheDocumentIsSent", JobStage::Created, true, false, kNoAnswerFromLabel},
        StallCase{"AsTheJobIsReleased", JobStage::DocumentSent, true, true, kNoAnswerFromLabel}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marbete
