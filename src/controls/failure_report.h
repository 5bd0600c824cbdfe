#pragma once
// Handlers of the program never catch their failures. A failure that leaves an event handler is
// handed to the one failure reporter of the process (the application object), which shows it;
// the program then goes on with the next event.

#include <exception>
#include <functional>

namespace marbete {

class FailureReporter {
public:
    virtual ~FailureReporter() = default;
    virtual void reportFailure(std::exception_ptr failure) = 0;
};

// The application object installs itself; tests install a recorder. Returns the previous one.
FailureReporter* installFailureReporter(FailureReporter* reporter);

// Runs an event handler as the event loop would: a failure leaving it goes to the reporter.
// A command that runs another command calls that command's handler directly instead, so that a
// failure ends the outer command too.
void runHandler(const std::function<void()>& handler);

} // namespace marbete
