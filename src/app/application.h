#pragma once
// The application object: one per process. It owns the program's windows (the first one created
// is the main window, whose closing ends the program), carries the title and the icon, runs the
// event loop, and is where every failure ends up: one that leaves an event handler is shown in
// the error box and the loop goes on; one during start-up is shown in the fatal error box and
// the program ends with exit code 1.

#include "app/message_boxes.h"
#include "controls/failure_report.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace marbete {

class Application : public QApplication, public FailureReporter {
    Q_OBJECT
public:
    Application(int& argc, char** argv, MessageBoxes& boxes);
    ~Application() override;

    // The title of the program's boxes and of its taskbar entry.
    const QString& title() const { return title_; }

    // Creates a window, hidden, owned by the application until the end; the first one created
    // becomes the main window. A failure in its constructor leaves nothing behind.
    template <class Window, class... Arguments> Window& createWindow(Arguments&&... arguments) {
        auto window = std::make_unique<Window>(std::forward<Arguments>(arguments)...);
        Window& created = *window;
        adoptWindow(std::move(window));
        return created;
    }
    QWidget* mainWindow() const { return mainWindow_; }

    // Start-up and the loop: `createWindows` creates the windows; a failure there goes to the
    // fatal error box and Run returns 1 without showing any window. Otherwise the main window is
    // shown and the loop runs until it closes; Run returns 0. The windows are destroyed, last
    // created first, before Run returns.
    int run(const std::function<void(Application&)>& createWindows);

    // The error box, for a failure that left a command.
    void reportFailure(std::exception_ptr failure) override;
    // The fatal error box, also written to standard error, for a failure during start-up.
    void reportStartupFailure(std::exception_ptr failure);

    // Catches what escapes an event handler that does not run through RunHandler.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    void adoptWindow(std::unique_ptr<QWidget> window);
    void destroyWindows();

    MessageBoxes& boxes_;
    QString title_;
    FailureReporter* previousReporter_;
    std::vector<std::unique_ptr<QWidget>> windows_;
    QPointer<QWidget> mainWindow_;
};

} // namespace marbete
