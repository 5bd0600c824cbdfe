#include "app/application.h"

#include "app/application_title.h"
#include "app/code_location.h"
#include "app/failure_text.h"
#include "app/program_formats.h"
#include "app/program_icon.h"

#include <QCloseEvent>

#include <iostream>

namespace marbete {

Application::Application(int& argc, char** argv, MessageBoxes& boxes)
    : QApplication(argc, argv), boxes_(boxes), title_(applicationTitle(executablePath())),
      previousReporter_(installFailureReporter(this)) {
    // The application name, not the display name: Qt would append a display name to every
    // window's caption, and the label window's caption is fixed.
    setApplicationName(title_);
    setDesktopFileName(QStringLiteral("marbete"));
    setWindowIcon(programIcon());
    // Only the main window's closing ends the program, not the last visible window's.
    setQuitOnLastWindowClosed(false);
    // Qt has just taken the whole locale from the environment again.
    keepNumbersInTheCLocale();
}

Application::~Application() {
    destroyWindows();
    installFailureReporter(previousReporter_);
}

void Application::adoptWindow(std::unique_ptr<QWidget> window) {
    if (!mainWindow_) {
        mainWindow_ = window.get();
    }
    windows_.push_back(std::move(window));
}

void Application::destroyWindows() {
    for (auto& window : windows_) {
        window->hide();
    }
    while (!windows_.empty()) {
        windows_.pop_back();
    }
}

int Application::run(const std::function<void(Application&)>& createWindows) {
    try {
        createWindows(*this);
    } catch (...) {
        reportStartupFailure(std::current_exception());
        destroyWindows();
        return 1;
    }
    // X11 and Wayland hand a program no show request of its own (a desktop's rules for a
    // window, such as starting minimised, are applied by the window manager when the window
    // maps), so the main window is shown normally.
    if (mainWindow_) {
        mainWindow_->show();
    }
    const int exitCode = mainWindow_ ? exec() : 0;
    destroyWindows();
    return exitCode;
}

void Application::reportFailure(std::exception_ptr failure) {
    const FailureDescription failed = describeFailure(failure);
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (failed.silent) {
        return;
    }
    boxes_.showError(title_, errorBoxText(failed.message));
}

void Application::reportStartupFailure(std::exception_ptr failure) {
    const FailureDescription failed = describeFailure(failure);
    const CodeLocation where = locateCode(failed.raisedAt);
    const QString text =
        fatalBoxText(failed.className, where.moduleFileName, where.offset, failed.message);
    std::cerr << kFatalBoxTitle << '\n' << text.toStdString() << std::endl;
    boxes_.showFatal(QString::fromLatin1(kFatalBoxTitle), text);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        const bool handled = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Close && receiver == mainWindow_ && event->isAccepted()) {
            quit();
        }
        return handled;
    } catch (...) {
        reportFailure(std::current_exception());
        return true;
    }
}

bool Application::event(QEvent* event) {
    // The desktop's regional settings changed: all format settings are read again; the
    // program's own four values are not written again.
    if (event->type() == QEvent::LocaleChange) {
        readUserRegionalSettings();
    }
    return QApplication::event(event);
}

} // namespace marbete
