#pragma once
// The system's printing as the Windows spooler offers it: the user's default printer as Settings
// shows it (GetDefaultPrinterW), the printers installed or connected (EnumPrintersW), a printer's
// resolution, medium and printable area as its driver's default settings give them (its DEVMODE
// from DocumentPropertiesW, then GetDeviceCaps of an information context), and jobs drawn with
// GDI (windows_print_job.h). Names are UTF-8 here and UTF-16 towards the system. Every thread
// reaches the same spooler, so there is no server to name.

#include "printing/print_spooler.h"

namespace marbete::win32 {

class WindowsPrintSpooler : public PrintSpooler {
public:
    std::string serverName() override { return {}; }
    void useServer(const std::string&) override {}
    DefaultPrinterAnswer defaultPrinter() override;
    PrinterListAnswer printers() override;
    std::optional<DeviceSettings> defaultDeviceSettings(const std::string& printer) override;
    std::unique_ptr<PrintJob> openJob(const std::string& printer,
                                      const DeviceSettings& settings) override;
};

} // namespace marbete::win32
