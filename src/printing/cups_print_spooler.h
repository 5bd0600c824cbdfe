#pragma once
// The system's printing as CUPS offers it: the default destination as `lpstat -d` shows it
// (PRINTER, LPDEST and lpoptions honoured by libcups), the printer's defaults as the scheduler
// publishes them, and jobs handed over with libcups so that the spooler's answer is known.
//
// A job is created held and released only once its whole document has arrived: a job given up
// on while its document travels, or while the scheduler does not answer, is cancelled when the
// scheduler answers again, and being held it cannot print before that.

#include "printing/print_spooler.h"

#include <functional>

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
    JobAnswer submit(const std::string& printer, std::string_view pdf, int copies,
                     const std::atomic<bool>& givenUp) override;

    // Called on the sending thread as a job reaches each stage; tests stop the scheduler there.
    std::function<void(JobStage)> stageReached;

private:
    void reach(JobStage stage);
};

} // namespace marbete
