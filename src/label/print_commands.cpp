#include "label/print_commands.h"

#include "label/label_layouts.h"
#include "label/quantity.h"

#include <exception>

namespace marbete {
namespace {

void setLabelFont(LabelPrinter& printer, int points) {
    printer.setFontName(kLabelFontName);
    printer.setFontColor(kLabelFontColor);
    FontStyles style = printer.fontStyleNow();
    style.bold = true;
    printer.setFontStyle(style);
    printer.setFontSize(points);
}

// A label line is read only now, so the page shows the line as it stands when it is drawn.
std::string itemText(const LayoutItem& item, const LabelFields& fields) {
    return item.labelLine != 0 ? fields.lineText(item.labelLine) : item.text;
}

void drawPage(LabelPrinter& printer, const LabelLayout& layout, const LabelFields& fields) {
    setLabelFont(printer, layout.fontSize);
    const Resolution resolution = printer.resolution();
    for (const LayoutItem& item : layout.items) {
        printer.textOut(toPrinterDots(item.x, resolution.x), toPrinterDots(item.y, resolution.y),
                        itemText(item, fields));
    }
}

// A failure while closing an interrupted job would only hide the failure that interrupted it,
// which is the one the operator is to see.
void abandonJob(LabelPrinter& printer) noexcept {
    try {
        printer.abort();
    } catch (...) {
    }
}

// The quantity is parsed before the printer is reached, so an invalid one touches no printer;
// it is set back to "1" only once the job has been handed over, and is kept after any failure.
void printLabel(LabelFields& fields, const LabelPrinterAccess& access, const LabelLayout& layout) {
    const std::int32_t copies = parseQuantity(fields.quantityText());
    LabelPrinter& printer = access();
    printer.setNumCopies(copies);
    printer.beginDoc();
    try {
        drawPage(printer, layout, fields);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        abandonJob(printer);
        std::rethrow_exception(failure);
    }
    printer.endDoc();
    fields.setQuantityText("1");
}

} // namespace

void printTemplate(LabelFields& fields, const LabelPrinterAccess& access) {
    printLabel(fields, access, templateLayout());
}

void printFragile(LabelFields& fields, const LabelPrinterAccess& access) {
    printLabel(fields, access, fragileLayout());
}

void printInvoiceCopy(LabelFields& fields, const LabelPrinterAccess& access) {
    printLabel(fields, access, invoiceCopyLayout());
}

} // namespace marbete
