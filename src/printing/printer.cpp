#include "printing/printer.h"

#include "core/error.h"
#include "printing/off_thread_request.h"
#include "printing/system_print_spooler.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace marbete {
namespace {

const char* const kNoDefaultPrinter = "There is no default printer currently selected";
const char* const kPrintingInProgress = "Printing in progress";
const char* const kNotPrinting = "Printer is not currently printing";

std::string systemFailureText(const SystemFailure& failure) {
    const std::string text = failure.code == 0 ? "A Win32 API function failed" : failure.text;
    return "Win32 Error.  Code: " + std::to_string(failure.code) + ".\n" + text;
}

EOSError systemError(const SystemFailure& failure) {
    return EOSError(systemFailureText(failure));
}

// Clears a flag however the request it covers ends.
class FlagReset {
public:
    explicit FlagReset(bool& flag) : flag_(flag) {}
    ~FlagReset() { flag_ = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& flag_;
};

std::string seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// The operator knows the printer, not the server's socket or address. The print system cancels a
// job given up on (print_spooler.h); a server that does not answer carries that out when it
// answers again.
std::string noAnswer(const std::optional<std::string>& printer, std::chrono::milliseconds limit) {
    if (!printer) {
        return "The print server did not answer within " + seconds(limit) +
               " seconds when asked for the default printer; nothing was printed.";
    }
    return "The printer " + *printer + " did not answer within " + seconds(limit) +
           " seconds; nothing was printed, and the job is cancelled as soon as the printer "
           "answers.";
}

// The spooler's own reason, or the system's failure, when there is one, below.
std::string jobNotTaken(const std::string& printer, const JobAnswer& answer) {
    std::string message = "The printer " + printer + " did not take the job; nothing was printed.";
    if (answer.failure) {
        message += "\n" + systemFailureText(*answer.failure);
    } else if (!answer.message.empty()) {
        message += "\n" + answer.message;
    }
    return message;
}

// What choosing the default printer asks of the system, in one request.
struct Selection {
    DefaultPrinterAnswer defaultAnswer;
    PrinterListAnswer list;
    std::optional<DeviceSettings> settings;
};

} // namespace

Printer::Printer(PrintSpooler& system) : system_(system) {}

Printer::~Printer() {
    endOpenJob();
}

// The user-interface thread handles events while it waits for the server, so a print command
// can start meanwhile; it meets the open job, or the selection under way, and is refused.
void Printer::refuseWhileBusy() const {
    if (printing_ || askingForSelection_) {
        throw EPrinter(kPrintingInProgress);
    }
}

template <class Answer>
Answer Printer::askServer(const std::optional<std::string>& printer,
                          std::function<Answer(GiveUpSignal& givenUp)> request) {
    const std::string server = system_.serverName();
    const std::chrono::milliseconds limit = system_.answerLimit();
    PrintSpooler& system = system_;
    std::optional<Answer> answer = awaitOffThread<Answer>(
        [&system, server, request = std::move(request)](GiveUpSignal& givenUp) {
            system.useServer(server);
            return request(givenUp);
        },
        limit);
    if (!answer) {
        throw EPrinter(noAnswer(printer, limit));
    }
    return std::move(*answer);
}

void Printer::setNumCopies(int copies) {
    refuseWhileBusy();
    ensureSelected();
    if (!settings_) {
        throw EPrinter("Operation not supported on selected printer");
    }
    job_.reset();
    settings_->copies = static_cast<std::int16_t>(static_cast<std::uint16_t>(copies));
}

void Printer::beginDoc() {
    refuseWhileBusy();
    ensureSelected();
    job_.reset();
    if (settings_) {
        job_ = system_.openJob(*selected_, *settings_);
    }
    if (!job_) {
        throw EPrinter("Printer selected is not valid");
    }
    printing_ = true;
}

Resolution Printer::resolution() const {
    if (!settings_) {
        return {};
    }
    return {settings_->dotsPerInchX, settings_->dotsPerInchY};
}

void Printer::textOut(int x, int y, const std::string& text) {
    if (!printing_) {
        throw EPrinter(kNotPrinting);
    }
    job_->drawText(x, y, text, font_);
}

void Printer::endDoc() {
    if (!printing_) {
        throw EPrinter(kNotPrinting);
    }
    // The job stays open while the document travels: that is what refuses a second command.
    // A request given up on runs on, so it shares the job it sends.
    JobAnswer answer;
    {
        FlagReset closer(printing_);
        std::shared_ptr<PrintJob> job = std::move(job_);
        job->endPage();
        answer = askServer<JobAnswer>(
            selected_, [job](GiveUpSignal& givenUp) { return job->submit(givenUp); });
    }
    if (!answer.accepted) {
        throw EPrinter(jobNotTaken(*selected_, answer));
    }
}

void Printer::abort() {
    job_.reset();
    printing_ = false;
}

// At the end of the process there are no events to handle; the wait has the same limit.
void Printer::endOpenJob() {
    if (!printing_) {
        return;
    }
    try {
        endDoc();
    } catch (const Error&) {
    }
}

void Printer::ensureSelected() {
    if (!selected_) {
        selectDefaultPrinter();
    }
}

// Once chosen, the printer stays for the run whatever becomes of the system's default; a
// failure chooses nothing, so the next command asks again.
void Printer::selectDefaultPrinter() {
    auto askForTheDefault = [&system = system_](GiveUpSignal&) {
        Selection answers;
        answers.defaultAnswer = system.defaultPrinter();
        if (answers.defaultAnswer.failure || !answers.defaultAnswer.name) {
            return answers;
        }
        answers.list = system.printers();
        const auto& names = answers.list.names;
        if (!answers.list.failure &&
            std::find(names.begin(), names.end(), *answers.defaultAnswer.name) != names.end()) {
            answers.settings = system.defaultDeviceSettings(*answers.defaultAnswer.name);
        }
        return answers;
    };
    Selection selection;
    {
        askingForSelection_ = true;
        FlagReset asked(askingForSelection_);
        selection = askServer<Selection>(std::nullopt, askForTheDefault);
    }
    const DefaultPrinterAnswer& answer = selection.defaultAnswer;
    if (answer.failure) {
        throw systemError(*answer.failure);
    }
    if (!answer.name) {
        throw EPrinter(kNoDefaultPrinter);
    }
    const PrinterListAnswer& list = selection.list;
    if (list.failure) {
        throw systemError(*list.failure);
    }
    if (std::find(list.names.begin(), list.names.end(), *answer.name) == list.names.end()) {
        throw EPrinter(kNoDefaultPrinter);
    }
    selected_ = *answer.name;
    settings_ = selection.settings;
}

Printer& processPrinter() {
    // Never destroyed: the application's end sends what an open job holds, while Qt and the
    // connection to the spooler still work.
    static Printer* const printer = [] {
        auto* created = new Printer(*systemPrintSpooler().release());
        qAddPostRoutine([] { processPrinter().endOpenJob(); });
        return created;
    }();
    return *printer;
}

} // namespace marbete
