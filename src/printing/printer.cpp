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

Printer::Printer(PrintSystem& system) : system_(system) {}

Printer::~Printer() {
    endOpenJob();
}

void Printer::setNumCopies(int copies) {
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

void Printer::beginDoc() {
    if (printing_) {
        throw EPrinter(printingInProgress);
    }
    ensureSelected();
    page_.reset();
    if (settings_) {
        page_ = PageCanvas::open(*settings_);
    }
    if (!page_) {
        throw EPrinter("Printer selected is not valid");
    }
    printing_ = true;
}

void Printer::textOut(int x, int y, const std::string& text) {
    if (!printing_) {
        throw EPrinter(notPrinting);
    }
    page_->drawText(x, y, text, font_);
}

void Printer::endDoc() {
    if (!printing_) {
        throw EPrinter(notPrinting);
    }
    // The job stays open while the document travels: that is what refuses a second command.
    JobAnswer answer;
    {
        JobCloser closer(printing_);
        answer = system_.submit(*selected_, page_->finish(), settings_->copies,
                                keepApplicationResponsive);
    }
    if (!answer.accepted) {
        throw EPrinter(answer.message.empty() ? "The print job was refused" : answer.message);
    }
}

void Printer::abort() {
    page_.reset();
    printing_ = false;
}

void Printer::endOpenJob() {
    if (!printing_) {
        return;
    }
    JobCloser closer(printing_);
    system_.submit(*selected_, page_->finish(), settings_->copies, [] {});
}

void Printer::ensureSelected() {
    if (!selected_) {
        selectDefaultPrinter();
    }
}

// Once chosen, the printer stays for the run whatever becomes of the system's default; a
// failure chooses nothing, so the next command asks again.
void Printer::selectDefaultPrinter() {
    const DefaultPrinterAnswer answer = system_.defaultPrinter();
    if (answer.failure) {
        throw systemError(*answer.failure);
    }
    if (!answer.name) {
        throw EPrinter(noDefaultPrinter);
    }
    const PrinterListAnswer list = system_.printers();
    if (list.failure) {
        throw systemError(*list.failure);
    }
    if (std::find(list.names.begin(), list.names.end(), *answer.name) == list.names.end()) {
        throw EPrinter(noDefaultPrinter);
    }
    selected_ = *answer.name;
    settings_ = system_.defaultDeviceSettings(*selected_);
}

Printer& processPrinter() {
    // Never destroyed: the application's end sends what an open job holds, while Qt and the
    // connection to the spooler still work.
    static Printer* const printer = [] {
        auto* created = new Printer(*new CupsPrintSystem);
        qAddPostRoutine([] { processPrinter().endOpenJob(); });
        return created;
    }();
    return *printer;
}

} // namespace marbete
