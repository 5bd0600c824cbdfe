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
    destroyForms();
    installFailureReporter(previousReporter_);
}

void Application::adoptForm(std::unique_ptr<QWidget> form) {
    if (!mainForm_) {
        mainForm_ = form.get();
    }
    forms_.push_back(std::move(form));
}

void Application::destroyForms() {
    for (auto& form : forms_) {
        form->hide();
    }
    while (!forms_.empty()) {
        forms_.pop_back();
    }
}

int Application::run(const std::function<void(Application&)>& createForms) {
    try {
        createForms(*this);
    } catch (...) {
        reportStartupFailure(std::current_exception());
        destroyForms();
        return 1;
    }
    // X11 and Wayland hand a program no show request of its own (a desktop's rules for a
    // window, such as starting minimised, are applied by the window manager when the window
    // maps), so the main window is shown normally.
    if (mainForm_) {
        mainForm_->show();
    }
    const int exitCode = mainForm_ ? exec() : 0;
    destroyForms();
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
        if (event->type() == QEvent::Close && receiver == mainForm_ && event->isAccepted()) {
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
