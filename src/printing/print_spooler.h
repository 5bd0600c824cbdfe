#pragma once
// What the printer object asks of the system's printing: which printer is the default, which
// printers exist, what a printer's own settings are, and a job of one page that the system draws
// in its own way and takes as one job. Each system has its own (systemPrintSpooler() in
// system_print_spooler.h); tests put a scripted one in its place. The printer object makes the
// requests that reach a print server on threads of their own (off_thread_request.h), never on
// the user-interface thread.

#include "printing/canvas_font.h"
#include "printing/give_up_signal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marbete {

// A request the system could not answer: its status code and its own text for it.
struct SystemFailure {
    int code = 0;
    std::string text;
};

// A printer's settings as the printer gives them, plus the one the program writes: the copy
// count, kept as the 16-bit signed number that printer settings hold.
struct DeviceSettings {
    std::int16_t copies = 1;
    int dotsPerInchX = 0;
    int dotsPerInchY = 0;
    // The medium and the unprintable margins around the printable area, in 1/100 mm.
    int mediaWidth = 0;
    int mediaHeight = 0;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

struct DefaultPrinterAnswer {
    std::optional<std::string> name; // none: the system has no default printer
    std::optional<SystemFailure> failure;
};

struct PrinterListAnswer {
    std::vector<std::string> names;
    std::optional<SystemFailure> failure;
};

// The spooler's answer to a submitted job.
struct JobAnswer {
    bool accepted = false;
    int jobId = 0;
    std::string message; // the spooler's reason when it refused the job
    // Set instead of a message when a call to the system failed: its code and its own text.
    std::optional<SystemFailure> failure;
};

// One job of one page on one printer. It is drawn on the thread that opened it, which also ends
// the page; submit() then hands it to the spooler on a request thread of its own. A job dropped
// without being submitted leaves nothing behind.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    // One line of code page 1252 text whose cell (ascent to descent, as wide as the text) has its
    // top-left corner at (x, y) printer dots from the printable area's top-left. The cell is
    // filled white under the letters; nothing shows outside the printable area.
    virtual void drawText(int x, int y, const std::string& text, const CanvasFont& font) = 0;
    // Nothing is drawn after this.
    virtual void endPage() = 0;
    // Sends the page as one job with an empty name and the copies of the job's settings. Once
    // `givenUp` is set the caller has stopped waiting and reported a failure: a job already
    // created is then cancelled, so that it cannot print later by surprise; where a step can
    // leave the job to print while its call is stuck, the job's give-up action cancels it as the
    // caller gives up.
    virtual JobAnswer submit(GiveUpSignal& givenUp) = 0;
};

// How long the print server may leave a request unanswered before the command gives up on it.
inline constexpr std::chrono::milliseconds kDefaultAnswerLimit{30000};

class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;

    std::chrono::milliseconds answerLimit() const { return answerLimit_; }
    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }

    // The print server the requests go to, as the system names it (for CUPS a local socket's
    // path, or host and port): for pointing threads at it, never for the operator. Asked on the
    // thread that starts a request; the request's own thread is then pointed at the same server
    // with useServer() before anything else. A system whose every thread reaches the same
    // spooler names none.
    virtual std::string serverName() = 0;
    virtual void useServer(const std::string& name) = 0;

    virtual DefaultPrinterAnswer defaultPrinter() = 0;
    virtual PrinterListAnswer printers() = 0;
    // Nothing when the printer's settings cannot be read.
    virtual std::optional<DeviceSettings> defaultDeviceSettings(const std::string& printer) = 0;

    // A job for `printer` drawn with `settings`, whose copy count it prints. It asks no server
    // anything, so it is opened on the user-interface thread. Nothing when no page can be made
    // from `settings`.
    virtual std::unique_ptr<PrintJob> openJob(const std::string& printer,
                                              const DeviceSettings& settings) = 0;

private:
    std::chrono::milliseconds answerLimit_ = kDefaultAnswerLimit;
};

} // namespace marbete
