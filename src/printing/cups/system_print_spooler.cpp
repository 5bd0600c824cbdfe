/*
 * Backs the system's printing with CUPS, handing ownership to the caller.
 */
#include "printing/system_print_spooler.h"

#include "printing/cups/cups_print_spooler.h"

namespace marbete {

std::unique_ptr<PrintSpooler> systemPrintSpooler() {
    return std::make_unique<CupsPrintSpooler>();
}

} // namespace marbete
