#pragma once
// The three print commands of the label window, apart from the window: each reads the quantity,
// sends one job of one page through the print back-end and sets the quantity back to "1".

#include "label/label_fields.h"
#include "printing/print_backend.h"

#include <functional>

namespace marbete {

// Gives the process's printer; called only once the quantity is valid, so the first command
// with a valid quantity is the one that creates the printer object.
using PrinterAccess = std::function<PrintBackend&()>;

void printTemplate(LabelFields& fields, const PrinterAccess& printer); // "&Imprimir Plantilla"
void printFragile(LabelFields& fields, const PrinterAccess& printer);  // "Imprimir Frágil"
void printInvoiceCopy(LabelFields& fields,
                      const PrinterAccess& printer); // "Imprimir Copia de Factura"

} // namespace marbete
