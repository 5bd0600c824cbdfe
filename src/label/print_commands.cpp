#include "label/print_commands.h"

#include "label/label_layouts.h"
#include "label/quantity.h"

#include <exception>

namespace marbete {
namespace {

void setLabelFont(PrintBackend& backend, int points) {
    backend.setFontName(kLabelFontName);
    backend.setFontColor(kLabelFontColor);
    FontStyles style = backend.fontStyleNow();
    style.bold = true;
    backend.setFontStyle(style);
    backend.setFontSize(points);
}

// A label line is read only now, so the page shows the line as it stands when it is drawn.
std::string itemText(const LayoutItem& item, const LabelFields& fields) {
    return item.labelLine != 0 ? fields.lineText(item.labelLine) : item.text;
}

void drawPage(PrintBackend& backend, const LabelLayout& layout, const LabelFields& fields) {
    setLabelFont(backend, layout.fontSize);
    const Resolution resolution = backend.resolution();
    for (const LayoutItem& item : layout.items) {
        backend.textOut(toPrinterDots(item.x, resolution.x), toPrinterDots(item.y, resolution.y),
                        itemText(item, fields));
    }
}

// A failure while closing an interrupted job would only hide the failure that interrupted it,
// which is the one the operator is to see.
void abandonJob(PrintBackend& backend) noexcept {
    try {
        backend.abort();
    } catch (...) {
    }
}

// The quantity is parsed before the printer is reached, so an invalid one touches no printer;
// it is set back to "1" only once the job has been handed over, and is kept after any failure.
void printLabel(LabelFields& fields, const PrinterAccess& printer, const LabelLayout& layout) {
    const std::int32_t copies = parseQuantity(fields.quantityText());
    PrintBackend& backend = printer();
    backend.setNumCopies(copies);
    backend.beginDoc();
    try {
        drawPage(backend, layout, fields);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        abandonJob(backend);
        std::rethrow_exception(failure);
    }
    backend.endDoc();
    fields.setQuantityText("1");
}

} // namespace

void printTemplate(LabelFields& fields, const PrinterAccess& printer) {
    printLabel(fields, printer, templateLayout());
}

void printFragile(LabelFields& fields, const PrinterAccess& printer) {
    printLabel(fields, printer, fragileLayout());
}

void printInvoiceCopy(LabelFields& fields, const PrinterAccess& printer) {
    printLabel(fields, printer, invoiceCopyLayout());
}

} // namespace marbete
