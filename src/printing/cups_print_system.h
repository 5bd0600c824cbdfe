#pragma once
// The system's printing as CUPS offers it: the default destination as `lpstat -d` shows it
// (PRINTER, LPDEST and lpoptions honoured by libcups), the printer's defaults as the scheduler
// publishes them, and jobs handed over with libcups so that the spooler's answer is known.

#include "printing/print_system.h"

namespace marbete {

class CupsPrintSystem : public PrintSystem {
public:
    DefaultPrinterAnswer defaultPrinter() override;
    PrinterListAnswer printers() override;
    std::optional<DeviceSettings> defaultDeviceSettings(const std::string& printer) override;
    JobAnswer submit(const std::string& printer, std::string_view pdf, int copies,
                     const std::function<void()>& keepResponsive) override;
};

} // namespace marbete
