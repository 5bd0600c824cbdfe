#pragma once
// The system's printing as this build's system offers it: CUPS on Linux (printing/cups/), the
// Windows spooler with GDI on Windows (printing/win32/). The build compiles one of the two.

#include "printing/print_spooler.h"

#include <memory>

namespace marbete {

std::unique_ptr<PrintSpooler> systemPrintSpooler();

} // namespace marbete
