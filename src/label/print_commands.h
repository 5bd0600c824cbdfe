#pragma once
// The three print commands of the label window, apart from the window: each reads the quantity,
// sends one job of one page through the label printer (the access is called only once the quantity
// is valid, so the first command with a valid quantity is the one that creates the printer object)
// and sets the quantity back to "1".

#include "label/label_fields.h"
#include "printing/label_printer.h"

namespace marbete {

void printTemplate(LabelFields& fields, const LabelPrinterAccess& access); // "&Imprimir Plantilla"
void printFragile(LabelFields& fields, const LabelPrinterAccess& access);  // "Imprimir Frágil"
void printInvoiceCopy(LabelFields& fields,
                      const LabelPrinterAccess& access); // "Imprimir Copia de Factura"

} // namespace marbete
