#pragma once
// A print system whose answers a test sets, and which keeps every document it is given: its jobs
// draw the PDF page of the CUPS side and hand it here instead of to a scheduler. Its requests run
// on the printer object's request threads; the test reads what it recorded once a command has
// ended.

#include "printing/cups/pdf_print_job.h"
#include "printing/print_spooler.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace marbete::test {

// The PDF queue of scripts/test-printer: 600 dpi, US Letter with 6.35 mm and 12.7 mm margins.
inline DeviceSettings letterAt600() {
    DeviceSettings s;
    s.dotsPerInchX = s.dotsPerInchY = 600;
    s.mediaWidth = 21590;
    s.mediaHeight = 27940;
    s.marginLeft = s.marginRight = 635;
    s.marginTop = s.marginBottom = 1270;
    return s;
}

// A thermal label printer: 203 dpi, a 100 x 50 mm label with 2 mm margins.
inline DeviceSettings labelAt203() {
    DeviceSettings s;
    s.dotsPerInchX = s.dotsPerInchY = 203;
    s.mediaWidth = 10000;
    s.mediaHeight = 5000;
    s.marginLeft = s.marginRight = s.marginTop = s.marginBottom = 200;
    return s;
}

class FakePrintSpooler : public PrintSpooler {
public:
    struct Submission {
        std::string printer;
        std::string pdf;
        int copies = 0;
    };

    DefaultPrinterAnswer defaultAnswer{std::string("label"), std::nullopt};
    PrinterListAnswer listAnswer{{"label"}, std::nullopt};
    std::map<std::string, std::optional<DeviceSettings>> settings{{"label", letterAt600()}};
    JobAnswer jobAnswer{true, 1, {}, std::nullopt};

    int defaultQuestions = 0;
    std::vector<Submission> submissions;
    // Run on the request's thread while the default printer is asked for, and while a document
    // is submitted before it is recorded: where a test makes the server slow.
    std::function<void()> whileAskingForTheDefault;
    std::function<void()> whileSubmitting;
    // Whether the last submission saw the caller give up on it.
    bool lastSubmissionGivenUp = false;
    // Each submission leaves a give-up action before its slow step, as the CUPS side does before
    // its release: the thread that action ran on, none while it has not run.
    std::atomic<std::thread::id> giveUpActionRanOn{};
    // Requests that have ended: reading a printer's settings is the last step of choosing the
    // printer, a submission the last of a job.
    std::atomic<int> requestsEnded{0};

    std::string serverName() override { return "fake-server"; }
    void useServer(const std::string&) override {}
    DefaultPrinterAnswer defaultPrinter() override {
        ++defaultQuestions;
        if (whileAskingForTheDefault) {
            whileAskingForTheDefault();
        }
        return defaultAnswer;
    }
    PrinterListAnswer printers() override { return listAnswer; }
    std::optional<DeviceSettings> defaultDeviceSettings(const std::string& printer) override {
        const auto found = settings.find(printer);
        std::optional<DeviceSettings> answer =
            found != settings.end() ? found->second : std::nullopt;
        ++requestsEnded;
        return answer;
    }
    std::unique_ptr<PrintJob> openJob(const std::string& printer,
                                      const DeviceSettings& jobSettings) override {
        return PdfPrintJob::open(jobSettings,
                                 [this, printer, copies = int(jobSettings.copies)](
                                     std::string_view pdf, GiveUpSignal& givenUp) {
                                     return submit(printer, pdf, copies, givenUp);
                                 });
    }

private:
    JobAnswer submit(const std::string& printer, std::string_view pdf, int copies,
                     GiveUpSignal& givenUp) {
        givenUp.onGiveUp([this] { giveUpActionRanOn = std::this_thread::get_id(); });
        if (whileSubmitting) {
            whileSubmitting();
        }
        lastSubmissionGivenUp = static_cast<bool>(givenUp);
        submissions.push_back(Submission{printer, std::string(pdf), copies});
        const JobAnswer answer = jobAnswer;
        ++requestsEnded;
        return answer;
    }
};

} // namespace marbete::test
