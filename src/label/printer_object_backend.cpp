#include "label/printer_object_backend.h"

namespace marbete {

void PrinterObjectBackend::SetNumCopies(int copies) {
    printer_.SetNumCopies(copies);
}

void PrinterObjectBackend::BeginDoc() {
    printer_.BeginDoc();
}

void PrinterObjectBackend::SetFontName(const std::string& name) {
    printer_.Font().SetName(name);
}

void PrinterObjectBackend::SetFontColor(std::uint32_t rgb) {
    printer_.Font().SetColor(rgb);
}

FontStyle PrinterObjectBackend::FontStyleNow() const {
    return printer_.Font().Style();
}

void PrinterObjectBackend::SetFontStyle(FontStyle style) {
    printer_.Font().SetStyle(style);
}

void PrinterObjectBackend::SetFontSize(int points) {
    printer_.Font().SetSize(points);
}

void PrinterObjectBackend::TextOut(int x, int y, const std::string& text) {
    printer_.TextOut(x, y, text);
}

void PrinterObjectBackend::EndDoc() {
    printer_.EndDoc();
}

void PrinterObjectBackend::Abort() {
    printer_.Abort();
}

PrintBackend& PrinterObject() {
    static PrinterObjectBackend backend(Printer());
    return backend;
}

} // namespace marbete
