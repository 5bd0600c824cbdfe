#pragma once
// What the operator reads about a failure: its class name and message, and the texts of the
// error box (a failing command) and of the fatal error box (a failure during start-up).

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace marbete {

struct FailureDescription {
    std::string className;
    std::string message;            // UTF-8
    const void* raisedAt = nullptr; // code that raised it, when known
    bool silent = false;            // EAbort and its kind: reported to nobody
};

// Our own failures keep their class; the standard library's get a class of ours ("EOutOfMemory"
// for an allocation failure, "Exception" for the rest).
FailureDescription describeFailure(std::exception_ptr failure);

// The message with "." appended when it is not empty and its last character's code is above
// that of "." (so "x)" and "x " stay as they are, "x:" and "año" get one).
QString errorBoxText(const std::string& message);

inline constexpr const char* kFatalBoxTitle = "Application Error";

// "Exception <class> in module <module> at <offset>.\n<message><.>", the offset as 8 upper-case
// hexadecimal digits, "." after the message when it is not empty and does not end in one.
QString fatalBoxText(const std::string& className, const QString& moduleFileName,
                     std::uintptr_t offset, const std::string& message);

} // namespace marbete
