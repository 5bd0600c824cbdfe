#pragma once
// The printer object: one per process, reached through Printer(). It selects the system's default
// printer at first use and keeps it for the run, holds that printer's device settings with the
// copy count the program writes into them, and runs one job at a time: BeginDoc opens a page,
// TextOut draws on it in printer dots, EndDoc hands it to the spooler. The canvas font lives here
// and keeps its state between jobs.

#include "printing/canvas_font.h"
#include "printing/page_canvas.h"
#include "printing/print_system.h"

#include <memory>
#include <optional>
#include <string>

namespace marbete {

class TPrinter {
public:
    explicit TPrinter(PrintSystem& system);
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Only the low 16 bits of `copies` are kept, read as a signed number.
    void SetNumCopies(int copies);
    void BeginDoc();
    void EndDoc();
    // Closes an open job without sending it: what was drawn is dropped.
    void Abort();
    bool Printing() const { return printing_; }

    CanvasFont& Font() { return font_; }
    // `text` is code page 1252; x and y are dots from the top-left of the printable area.
    void TextOut(int x, int y, const std::string& text);

    // The printer chosen at first use, if any.
    const std::optional<std::string>& SelectedPrinter() const { return selected_; }

    // Sends what an open job has drawn; for the end of the process.
    void EndOpenJob();

private:
    void selectDefaultPrinter();
    void ensureSelected();

    PrintSystem& system_;
    std::optional<std::string> selected_;
    std::optional<DeviceSettings> settings_;
    std::unique_ptr<PageCanvas> page_;
    bool printing_ = false;
    CanvasFont font_;
};

// The process's printer object over the system's printing, created on the first call.
TPrinter& Printer();

} // namespace marbete
