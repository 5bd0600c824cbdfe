#include "label/print_commands.h"

#include "label/label_layouts.h"
#include "label/quantity.h"

#include <exception>

namespace marbete {
namespace {

void SetLabelFont(PrintBackend& backend, int points) {
    backend.SetFontName(kLabelFontName);
    backend.SetFontColor(kLabelFontColor);
    FontStyle style = backend.FontStyleNow();
    style.bold = true;
    backend.SetFontStyle(style);
    backend.SetFontSize(points);
}

// A label line is read only now, so the page shows the line as it stands when it is drawn.
std::string ItemText(const LayoutItem& item, const LabelFields& fields) {
    return item.labelLine != 0 ? fields.LineText(item.labelLine) : item.text;
}

void DrawPage(PrintBackend& backend, const LabelLayout& layout, const LabelFields& fields) {
    SetLabelFont(backend, layout.fontSize);
    for (const LayoutItem& item : layout.items)
        backend.TextOut(item.x, item.y, ItemText(item, fields));
}

// A failure while closing an interrupted job would only hide the failure that interrupted it,
// which is the one the operator is to see.
void AbandonJob(PrintBackend& backend) noexcept {
    try {
        backend.Abort();
    } catch (...) {
    }
}

// The quantity is parsed before the printer is reached, so an invalid one touches no printer;
// it is set back to "1" only once the job has been handed over, and is kept after any failure.
void PrintLabel(LabelFields& fields, const PrinterAccess& printer, const LabelLayout& layout) {
    const std::int32_t copies = ParseQuantity(fields.QuantityText());
    PrintBackend& backend = printer();
    backend.SetNumCopies(copies);
    backend.BeginDoc();
    try {
        DrawPage(backend, layout, fields);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        AbandonJob(backend);
        std::rethrow_exception(failure);
    }
    backend.EndDoc();
    fields.SetQuantityText("1");
}

} // namespace

void PrintTemplate(LabelFields& fields, const PrinterAccess& printer) {
    PrintLabel(fields, printer, TemplateLayout());
}

void PrintFragile(LabelFields& fields, const PrinterAccess& printer) {
    PrintLabel(fields, printer, FragileLayout());
}

void PrintInvoiceCopy(LabelFields& fields, const PrinterAccess& printer) {
    PrintLabel(fields, printer, InvoiceCopyLayout());
}

} // namespace marbete
