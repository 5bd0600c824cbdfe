/*
 * Binds the portable factory to Windows; each call makes a new spooler.
 */
#include "printing/system_print_spooler.h"

#include "printing/win32/windows_print_spooler.h"

namespace marbete {

std::unique_ptr<PrintSpooler> systemPrintSpooler() {
    return std::make_unique<win32::WindowsPrintSpooler>();
}

} // namespace marbete
