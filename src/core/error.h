#pragma once
// Failures of the program: an exception carries the name of its class and a message (UTF-8).
// They leave the command where they happen and are reported by the application object only.
// The constructor records where the failure was raised, for the start-up failure report.

#include <exception>
#include <string>

namespace marbete {

class Error : public std::exception {
public:
    const std::string& className() const noexcept { return className_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // Address of the code that raised the failure (the caller of the error's constructor).
    const void* raisedAt() const noexcept { return raisedAt_; }

protected:
    [[gnu::noinline]] Error(const char* className, std::string message);

private:
    std::string className_;
    std::string message_;
    const void* raisedAt_;
};

// Every concrete class is inlined into the raise site, so that raisedAt() points there.
#define MARBETE_ERROR_CLASS(Name, Base)                                                            \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        [[gnu::always_inline]] explicit Name(std::string message)                                  \
            : Base(#Name, std::move(message)) {}                                                   \
                                                                                                   \
    protected:                                                                                     \
        [[gnu::always_inline]] Name(const char* className, std::string message)                    \
            : Base(className, std::move(message)) {}                                               \
    }

// The class names keep the spelling the operator reads at the head of an error box
// ("EDBEngineError: ..."), which is why they do not follow the program's naming rule.
MARBETE_ERROR_CLASS(Exception, Error);
MARBETE_ERROR_CLASS(EAbort, Exception);            // silent: never shown
MARBETE_ERROR_CLASS(EConvertError, Exception);     // text that is no number
MARBETE_ERROR_CLASS(EInvalidOperation, Exception); // e.g. focusing a hidden control
MARBETE_ERROR_CLASS(EVariantError, Exception);     // a value that cannot become text
MARBETE_ERROR_CLASS(EPrinter, Exception);          // printer object refusals
MARBETE_ERROR_CLASS(EOSError, Exception);          // the system refused a request
MARBETE_ERROR_CLASS(EOutOfMemory, Exception);
MARBETE_ERROR_CLASS(EDatabaseError, Exception);      // data-access layer
MARBETE_ERROR_CLASS(EDBEngineError, EDatabaseError); // the table engine

#undef MARBETE_ERROR_CLASS

// The message of a value that cannot become what is asked of it (no value as text, a text that is
// no number as a number), as the operator knows it.
inline constexpr const char* kInvalidVariantConversion = "Invalid variant type conversion";

} // namespace marbete
