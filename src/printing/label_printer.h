#pragma once
// The operations through which the label's print commands reach a printer. The layouts and the
// job sequence use nothing else, so they run alike against the real printer object (printer.h,
// which hands the page to the system's spooler through a PrintSpooler) and against a printer
// that only records what it was asked to do (the label tests).

#include "printing/canvas_font.h"

#include <cstdint>
#include <functional>
#include <string>

namespace marbete {

// A printer's resolution in dots per inch, across and down.
struct Resolution {
    int x = 0;
    int y = 0;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;

    // Refused with "Printing in progress" while a job is open; selects the default printer on
    // first use. Only the low 16 bits of `copies` reach the printer, read as a signed number.
    virtual void setNumCopies(int copies) = 0;
    virtual void beginDoc() = 0;
    // The selected printer's resolution; known once a job is open.
    virtual Resolution resolution() const = 0;

    // The canvas font; it keeps its state from one job to the next.
    virtual void setFontName(const std::string& name) = 0;
    virtual void setFontColor(std::uint32_t rgb) = 0;
    virtual FontStyles fontStyleNow() const = 0;
    virtual void setFontStyle(FontStyles style) = 0;
    virtual void setFontSize(int points) = 0;

    // `text` is code page 1252; x and y are printer dots from the top-left of the printable area.
    virtual void textOut(int x, int y, const std::string& text) = 0;
    virtual void endDoc() = 0;

    // Closes a job that a failure interrupted before EndDoc, so that the next print command is
    // not refused with "Printing in progress" for the rest of the run. A printer that can discard
    // the half-drawn page should; by default the job is ended as it stands.
    virtual void abort() { endDoc(); }
};

// How a label command reaches its printer, called only when it is about to print. The program
// passes processPrinter (printer.h): the process's one printer object, created by the first
// print command that gets that far. Tests pass a printer that records.
using LabelPrinterAccess = std::function<LabelPrinter&()>;

} // namespace marbete
