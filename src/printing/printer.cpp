#include "printing/printer.h"

#include "core/error.h"
#include "printing/cups_print_system.h"

#include <QCoreApplication>

#include <algorithm>

namespace marbete {
namespace {

const char* const noDefaultPrinter = "There is no default printer currently selected";
const char* const printingInProgress = "Printing in progress";
const char* const notPrinting = "Printer is not currently printing";

EOSError systemError(const SystemFailure& failure) {
    const std::string text = failure.code == 0 ? "A Win32 API function failed" : failure.text;
    return EOSError("Win32 Error.  Code: " + std::to_string(failure.code) + ".\n" + text);
}

// Lets the application handle what is waiting (repaints, keys, clicks) while a document is
// sent, so the windows stay alive; a print command started meanwhile meets the open job.
void keepApplicationResponsive() {
    if (QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents();
    }
}

// Clears the printing flag however the sending ends.
class JobCloser {
public:
    explicit JobCloser(bool& printing) : printing_(printing) {}
    ~JobCloser() { printing_ = false; }
    JobCloser(const JobCloser&) = delete;
    JobCloser& operator=(const JobCloser&) = delete;

private:
    bool& printing_;
};

} // namespace

TPrinter::TPrinter(PrintSystem& system) : system_(system) {}

TPrinter::~TPrinter() {
    EndOpenJob();
}

void TPrinter::SetNumCopies(int copies) {
    if (printing_) {
        throw EPrinter(printingInProgress);
    }
    ensureSelected();
    if (!settings_) {
        throw EPrinter("Operation not supported on selected printer");
    }
    page_.reset();
    settings_->copies = static_cast<std::int16_t>(static_cast<std::uint16_t>(copies));
}

void TPrinter::BeginDoc() {
    if (printing_) {
        throw EPrinter(printingInProgress);
    }
    ensureSelected();
    page_.reset();
    if (settings_) {
        page_ = PageCanvas::Open(*settings_);
    }
    if (!page_) {
        throw EPrinter("Printer selected is not valid");
    }
    printing_ = true;
}

void TPrinter::TextOut(int x, int y, const std::string& text) {
    if (!printing_) {
        throw EPrinter(notPrinting);
    }
    page_->DrawText(x, y, text, font_);
}

void TPrinter::EndDoc() {
    if (!printing_) {
        throw EPrinter(notPrinting);
    }
    // The job stays open while the document travels: that is what refuses a second command.
    JobAnswer answer;
    {
        JobCloser closer(printing_);
        answer = system_.Submit(*selected_, page_->Finish(), settings_->copies,
                                keepApplicationResponsive);
    }
    if (!answer.accepted) {
        throw EPrinter(answer.message.empty() ? "The print job was refused" : answer.message);
    }
}

void TPrinter::Abort() {
    page_.reset();
    printing_ = false;
}

void TPrinter::EndOpenJob() {
    if (!printing_) {
        return;
    }
    JobCloser closer(printing_);
    system_.Submit(*selected_, page_->Finish(), settings_->copies, [] {});
}

void TPrinter::ensureSelected() {
    if (!selected_) {
        selectDefaultPrinter();
    }
}

// Once chosen, the printer stays for the run whatever becomes of the system's default; a
// failure chooses nothing, so the next command asks again.
void TPrinter::selectDefaultPrinter() {
    const DefaultPrinterAnswer answer = system_.DefaultPrinter();
    if (answer.failure) {
        throw systemError(*answer.failure);
    }
    if (!answer.name) {
        throw EPrinter(noDefaultPrinter);
    }
    const PrinterListAnswer list = system_.Printers();
    if (list.failure) {
        throw systemError(*list.failure);
    }
    if (std::find(list.names.begin(), list.names.end(), *answer.name) == list.names.end()) {
        throw EPrinter(noDefaultPrinter);
    }
    selected_ = *answer.name;
    settings_ = system_.DefaultDeviceSettings(*selected_);
}

TPrinter& Printer() {
    // Never destroyed: the application's end sends what an open job holds, while Qt and the
    // connection to the spooler still work.
    static TPrinter* const printer = [] {
        auto* created = new TPrinter(*new CupsPrintSystem);
        qAddPostRoutine([] { Printer().EndOpenJob(); });
        return created;
    }();
    return *printer;
}

} // namespace marbete
