#pragma once
// The three print commands of the label window, apart from the window: each reads the quantity,
// sends one job of one page through the print back-end and sets the quantity back to "1".

#include "printing/print_backend.h"

#include <functional>
#include <string>

namespace marbete {

// What the print commands read from and write to the label window.
class LabelFields {
public:
    virtual ~LabelFields() = default;
    virtual std::string quantityText() const = 0; // code page 1252
    virtual void setQuantityText(const std::string& text) = 0;
    virtual std::string lineText(int line) const = 0; // line 1..8, code page 1252
};

// Gives the process's printer; called only once the quantity is valid, so the first command
// with a valid quantity is the one that creates the printer object.
using PrinterAccess = std::function<PrintBackend&()>;

void printTemplate(LabelFields& fields, const PrinterAccess& printer); // "&Imprimir Plantilla"
void printFragile(LabelFields& fields, const PrinterAccess& printer);  // "Imprimir Frágil"
void printInvoiceCopy(LabelFields& fields,
                      const PrinterAccess& printer); // "Imprimir Copia de Factura"

} // namespace marbete
