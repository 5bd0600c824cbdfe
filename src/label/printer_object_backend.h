#pragma once
// The printer object seen by the print commands: the PrintBackend operations carried out by a
// TPrinter (the process's own one, or one over another print system in tests).

#include "label/print_backend.h"
#include "printing/printer.h"

namespace marbete {

class PrinterObjectBackend : public PrintBackend {
public:
    explicit PrinterObjectBackend(TPrinter& printer) : printer_(printer) {}

    void SetNumCopies(int copies) override;
    void BeginDoc() override;
    void SetFontName(const std::string& name) override;
    void SetFontColor(std::uint32_t rgb) override;
    FontStyle FontStyleNow() const override;
    void SetFontStyle(FontStyle style) override;
    void SetFontSize(int points) override;
    void TextOut(int x, int y, const std::string& text) override;
    void EndDoc() override;
    // The half-drawn page of an interrupted job is dropped, not printed.
    void Abort() override;

private:
    TPrinter& printer_;
};

// The process's printer object as a print back-end, created on the first call; the label window
// passes it to the print commands.
PrintBackend& PrinterObject();

} // namespace marbete
