// The application object as the program runs it: one per process, so this test program creates
// it once for all its tests, with boxes that record what they would show.
#include "app/application.h"
#include "app/message_boxes.h"
#include "application_environment.h"
#include "app/program_formats.h"
#include "core/error.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace marbete;

namespace {

using marbete::testing::ApplicationEnvironment;
using marbete::testing::Shown;

// Registered while statics are initialised, so before the tests run. GoogleTest owns the object;
// the reference lets the tests reach the application and its recording boxes.
ApplicationEnvironment& environment =
    marbete::testing::registerEnvironment(new ApplicationEnvironment("app_application_test"));

// The application and its boxes outlive each test, so what one test recorded is cleared before the
// next, and the format settings go back to their defaults afterwards.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { environment.boxes->shown.clear(); }
    void TearDown() override { currentFormatSettings() = FormatSettings{}; }

    // A deadline for a nested loop driven by timers: a test that goes wrong fails, not hangs.
    static void failAfterDeadline(QObject* context) {
        // The timer is tied to the context: when the test ends and its context is destroyed, a
        // pending deadline goes with it. Exit code 99 differs from the 0 that the loop tests
        // expect.
        QTimer::singleShot(60'000, context, [] {
            ADD_FAILURE() << "the loop did not end";
            environment.application->exit(99);
        });
    }
};

// A window whose key and show handlers run what the test gives them.
class HandlerWindow : public QWidget {
public:
    // Handlers start as empty functions, not null ones, so the events can call them unchecked.
    std::function<void()> onKey = [] {};
    std::function<void()> onShow = [] {};
    int keys = 0;
    int shows = 0;

protected:
    void keyPressEvent(QKeyEvent*) override {
        // Counted before the handler runs, so that a handler that throws still leaves its key
        // counted.
        ++keys;
        onKey();
    }
    void showEvent(QShowEvent*) override {
        ++shows;
        onShow();
    }
};

// sendEvent delivers at once through the application's notify(), so the handler has run, and a
// failure has been reported, by the time this returns.
void pressKey(QWidget& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&window, &press);
}

// ---- title and icon

TEST_F(ApplicationTest, TakesItsTitleAndIconFromTheExecutable) {
    // The first character stays as the file stores it.
    EXPECT_EQ(environment.application->title().toStdString(), "app_application_test");
    EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "app_application_test");
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
}

// ---- failures while the program runs

struct CommandFailure {
    // Also the test's name suffix, so it has to be letters and digits without spaces.
    const char* name;
    std::function<void()> raise;
    std::vector<QString> texts; // error boxes shown, in order
};
void PrintTo(const CommandFailure& c, std::ostream* out) {
    *out << c.name;
}

class FailingHandler : public ApplicationTest,
                       public ::testing::WithParamInterface<CommandFailure> {};

// The text set around the failure shows where the handler stopped: "changed" means that work done
// before the exception stays and nothing after it ran.
TEST_P(FailingHandler, IsShownInTheErrorBoxAndTheProgramGoesOn) {
    HandlerWindow window;
    QString changedBeforeFailing;
    window.onKey = [&] {
        changedBeforeFailing = "changed";
        GetParam().raise();
        changedBeforeFailing = "never";
    };
    pressKey(window);

    // Built in order, one error box per text. An empty list therefore expects no box, while a list
    // holding one empty text expects a box without words.
    std::vector<Shown> expected;
    for (const QString& text : GetParam().texts) {
        expected.push_back({Shown::Error, "app_application_test", text});
    }
    EXPECT_EQ(environment.boxes->shown, expected);
    EXPECT_EQ(changedBeforeFailing, "changed");

    // The next command runs as usual.
    window.onKey = [] {};
    pressKey(window);
    // Two keys in all, the failing one and this one, and no box beyond those already expected.
    EXPECT_EQ(window.keys, 2);
    EXPECT_EQ(environment.boxes->shown.size(), expected.size());
}

// The cases fix how a message is closed: a period is added where it is missing, not doubled where
// it is there, and not added to an empty message. EAbort shows nothing, and bad_alloc gets a text
// of its own.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingHandler,
    ::testing::Values(
        CommandFailure{"ConversionGetsAPeriod",
                       [] { throw EConvertError("'2x' is not a valid integer value"); },
                       {"'2x' is not a valid integer value."}},
        CommandFailure{"MessageWithItsOwnPeriod",
                       [] { throw EPrinter("Printing in progress."); },
                       {"Printing in progress."}},
        CommandFailure{"DataLayerMessage",
                       [] { throw EDatabaseError("Table1: Field 'nombre' not found"); },
                       {"Table1: Field 'nombre' not found."}},
        CommandFailure{"EmptyMessage", [] { throw EVariantError(""); }, {""}},
        CommandFailure{"SilentAbort", [] { throw EAbort("Operation aborted"); }, {}},
        CommandFailure{"OutOfMemory", [] { throw std::bad_alloc(); }, {"Out of memory."}},
        CommandFailure{"StandardLibrary",
                       [] { throw std::length_error("basic_string::_M_create"); },
                       {"basic_string::_M_create."}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ApplicationTest, IsTheReporterOfHandlersConnectedToSignals) {
    // Called directly, with no event being delivered, so the report has to come from runHandler
    // itself.
    runHandler([] { throw EInvalidOperation("Cannot focus a disabled or invisible window"); });
    ASSERT_EQ(environment.boxes->shown.size(), 1u);
    EXPECT_EQ(environment.boxes->shown[0].text, "Cannot focus a disabled or invisible window.");
}

TEST_F(ApplicationTest, CancelsTheMouseCaptureBeforeReporting) {
    HandlerWindow window;
    window.show();
    window.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &window);
    window.onKey = [] { throw EConvertError("bad"); };
    pressKey(window);
    ASSERT_EQ(environment.boxes->shown.size(), 1u);
    // The recording box noted the grabber at the moment it was shown. The check after it, made
    // once the key press is over, could not tell whether the capture ended before the box or
    // later.
    EXPECT_EQ(environment.boxes->grabberWhenShown, nullptr) << "the box came up with the mouse captured";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(ApplicationTest, AFailingShowHandlerIsReportedAndTheWindowStillShows) {
    HandlerWindow window;
    window.onShow = [] { throw EInvalidOperation("Cannot focus a disabled or invisible window"); };
    window.show();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(environment.boxes->shown.size(), 1u);
    EXPECT_EQ(environment.boxes->shown[0].text, "Cannot focus a disabled or invisible window.");
}

// ---- start-up, loop and end

TEST_F(ApplicationTest, StartUpFailureShowsTheFatalBoxAndNoWindow) {
    // A QPointer turns null when its object is destroyed, which a plain pointer could not show.
    QPointer<HandlerWindow> created;
    ::testing::internal::CaptureStderr();
    const int exitCode = environment.application->run([&](Application& app) {
        created = &app.createWindow<HandlerWindow>();
        throw EDBEngineError("Table does not exist.\nFile: CLIENTES.dbf");
    });
    const std::string standardError = ::testing::internal::GetCapturedStderr();

    // A failed start-up gives 1, against 0 for a loop ended by closing the main window.
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(created.isNull()) << "the window outlived start-up";
    ASSERT_EQ(environment.boxes->shown.size(), 1u);
    const Shown& fatal = environment.boxes->shown[0];
    EXPECT_EQ(fatal.kind, Shown::Fatal);
    EXPECT_EQ(fatal.title, "Application Error");
    // The module is named as the system names the program's file: with ".exe" on Windows.
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(module == "app_application_test" || module == "app_application_test.exe");
    // The address varies from run to run, so just its form is matched: eight upper-case hex
    // digits. The module name is escaped because the dot in ".exe" would match any character. The
    // message gains its closing period after "CLIENTES.dbf".
    const QRegularExpression pattern(
        "^Exception EDBEngineError in module " + QRegularExpression::escape(module) +
        " at [0-9A-F]{8}\\.\\n"
        "Table does not exist\\.\\nFile: CLIENTES\\.dbf\\.$");
    EXPECT_TRUE(pattern.match(fatal.text).hasMatch()) << fatal.text.toStdString();
    EXPECT_NE(standardError.find(fatal.text.toStdString()), std::string::npos) << standardError;
}

TEST_F(ApplicationTest, AWindowThatFailsToBeCreatedLeavesTheEarlierOnesUnshown) {
    QPointer<HandlerWindow> first;
    // Throws from its constructor, so start-up fails with one window already made and this one
    // never completed.
    struct FailingWindow : QWidget {
        FailingWindow() { throw EDBEngineError("Cannot open"); }
    };
    ::testing::internal::CaptureStderr();
    const int exitCode = environment.application->run([&](Application& app) {
        first = &app.createWindow<HandlerWindow>();
        app.createWindow<FailingWindow>();
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(first.isNull());
    // The application object is shared, so a main window left behind would reach into the tests
    // that follow.
    EXPECT_EQ(environment.application->mainWindow(), nullptr);
}

TEST_F(ApplicationTest, ClosingTheMainWindowEndsTheLoopWithExitCodeZero) {
    QObject context;
    failAfterDeadline(&context);
    QPointer<HandlerWindow> main, second;
    bool secondClosedAndStillRunning = false;
    const int exitCode = environment.application->run([&](Application& app) {
        main = &app.createWindow<HandlerWindow>();
        second = &app.createWindow<HandlerWindow>();
        // A zero timer set during start-up fires only once the loop runs, so its checks see the
        // windows as the loop has left them.
        QTimer::singleShot(0, &context, [&] {
            EXPECT_TRUE(main->isVisible()) << "the main window is shown by the loop";
            EXPECT_FALSE(second->isVisible()) << "other windows stay hidden";
            second->show();
            second->close();
            // Another turn of the loop: had closing the second window ended the program, this
            // would not run and the flag would stay false.
            QTimer::singleShot(0, &context, [&] {
                secondClosedAndStillRunning = true;
                main->close();
            });
        });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(secondClosedAndStillRunning);
    EXPECT_TRUE(main.isNull()) << "windows are destroyed at the end";
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(environment.boxes->shown.empty());
}

TEST_F(ApplicationTest, AMainWindowThatRefusesToCloseKeepsTheLoopRunning) {
    struct Refusing : QWidget {
        bool mayClose = false;
        // An event that is not accepted makes close() leave the window open.
        void closeEvent(QCloseEvent* event) override { event->setAccepted(mayClose); }
    };
    QObject context;
    failAfterDeadline(&context);
    bool stillRunning = false;
    const int exitCode = environment.application->run([&](Application& app) {
        auto& main = app.createWindow<Refusing>();
        QTimer::singleShot(0, &context, [&] {
            main.close();
            // The refused close gets a turn of the loop to take effect before visibility is
            // checked; then the window may close, so that the test can end.
            QTimer::singleShot(0, &context, [&] {
                stillRunning = main.isVisible();
                main.mayClose = true;
                main.close();
            });
        });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(stillRunning);
}

// ---- the real boxes

struct RealBox {
    const char* name;
    // Chooses between showFatal and showError; the expectations are the same for both.
    bool fatal;
    QString title;
    QString text;
};
void PrintTo(const RealBox& c, std::ostream* out) {
    *out << c.name;
}

class RealMessageBox : public ApplicationTest, public ::testing::WithParamInterface<RealBox> {};

TEST_P(RealMessageBox, IsAModalStopBoxWithOneOkButton) {
    const RealBox& c = GetParam();
    QObject context;
    failAfterDeadline(&context);
    bool answered = false;
    // Answers the box once it is up, the way an operator would.
    QTimer poll;
    poll.setInterval(10);
    // The real box blocks its caller until it is answered, so the checks and the click have to
    // come from a timer that runs inside the box's own loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Before the box is up there is no active modal widget, and the cast of null gives null;
        // the next tick, 10 ms later, tries again.
        if (!box) {
            return;
        }
        // Stopped first, so that no later tick examines the same box twice.
        poll.stop();
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->parentWidget(), nullptr) << "the box belongs to no window of the program";
        answered = true;
        // The click closes the box, which lets the blocked call below return.
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();

    QtMessageBoxes real;
    if (c.fatal) {
        real.showFatal(c.title, c.text);
    } else {
        real.showError(c.title, c.text);
    }
    // The expectations above run only if a box was found; without this check a call that showed
    // none would pass.
    EXPECT_TRUE(answered);
}

// One case for each kind of box; the fatal one also has a line break, which must reach the box's
// text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RealMessageBox,
    ::testing::Values(
        RealBox{"Error", false, "Marbete", "'2x' is not a valid integer value."},
        RealBox{"Fatal", true, "Application Error",
                "Exception EDBEngineError in module marbete at 0001A2B0.\nTable does not exist."}),
    [](const auto& info) { return info.param.name; });

} // namespace
