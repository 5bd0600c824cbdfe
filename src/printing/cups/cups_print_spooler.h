#pragma once
// The system's printing as CUPS offers it: the default destination as `lpstat -d` shows it
// (PRINTER, LPDEST and lpoptions honoured by libcups), the printer's defaults as the scheduler
// publishes them, and jobs whose page is a PDF drawn at the printer's resolution on its medium
// (pdf_print_job.h), handed over with libcups so that the spooler's answer is known.
//
// A job is created held and released only once its whole document has arrived: a job given up
// on while its document travels, or while the scheduler does not answer, is cancelled when the
// scheduler answers again, and being held it cannot print before that. From the release on it
// can print as soon as the scheduler runs, so giving up then sends its cancellation at once, on
// a connection of its own, which a scheduler stopped after the release reads right after it.

#include "printing/print_spooler.h"

#include <functional>
#include <string_view>

namespace marbete {

// How far a job has gone, as stageReached reports it.
enum class JobStage { Connected, Created, DocumentSent };

class CupsPrintSpooler : public PrintSpooler {
public:
    std::string serverName() override;
    void useServer(const std::string& name) override;
    DefaultPrinterAnswer defaultPrinter() override;
    PrinterListAnswer printers() override;
    std::optional<DeviceSettings> defaultDeviceSettings(const std::string& printer) override;
    // The job submits its PDF through submit() below, so this spooler must outlive it.
    std::unique_ptr<PrintJob> openJob(const std::string& printer,
                                      const DeviceSettings& settings) override;

    // Sends `pdf` to `printer` as one job with an empty name and `copies` copies; a count below
    // 1 goes without one, which CUPS would refuse, so the printer makes its single copy.
    JobAnswer submit(const std::string& printer, std::string_view pdf, int copies,
                     GiveUpSignal& givenUp);

    // Called on the sending thread as a job reaches each stage; tests stop the scheduler there.
    std::function<void(JobStage)> stageReached;

private:
    void reach(JobStage stage);
};

} // namespace marbete
