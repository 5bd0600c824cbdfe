#pragma once
// The printer object: one per process, reached through processPrinter(). It selects the system's
// default printer at first use and keeps it for the run, holds that printer's device settings with
// the copy count the program writes into them, and runs one job at a time: beginDoc opens a job of
// the system's printing, textOut draws on its page in printer dots, endDoc hands it to the
// spooler. The canvas font lives here
// and keeps its state between jobs. Every request to the print server runs off the
// user-interface thread, which handles events meanwhile; a server that leaves one unanswered
// longer than the print system's answer limit fails the command with EPrinter, naming the printer
// the job was for (or saying that the default printer could not be asked) and that nothing was
// printed.

#include "printing/canvas_font.h"
#include "printing/label_printer.h"
#include "printing/print_spooler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace marbete {

class Printer : public LabelPrinter {
public:
    explicit Printer(PrintSpooler& system);
    ~Printer() override;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Only the low 16 bits of `copies` are kept, read as a signed number.
    void setNumCopies(int copies) override;
    void beginDoc() override;
    Resolution resolution() const override;
    void endDoc() override;
    // Closes an open job without sending it: what was drawn is dropped.
    void abort() override;
    bool printing() const { return printing_; }

    const CanvasFont& font() const { return font_; }
    void setFontName(const std::string& name) override { font_.setName(name); }
    void setFontColor(std::uint32_t rgb) override { font_.setColor(rgb); }
    FontStyles fontStyleNow() const override { return font_.style(); }
    void setFontStyle(FontStyles style) override { font_.setStyle(style); }
    void setFontSize(int points) override { font_.setSize(points); }
    void textOut(int x, int y, const std::string& text) override;

    // Sends what an open job has drawn; for the end of the process.
    void endOpenJob();

private:
    void selectDefaultPrinter();
    void ensureSelected();
    void refuseWhileBusy() const;
    // `printer` is the one the request is for; none while the default printer is being chosen.
    template <class Answer>
    Answer askServer(const std::optional<std::string>& printer,
                     std::function<Answer(GiveUpSignal& givenUp)> request);

    PrintSpooler& system_;
    std::optional<std::string> selected_;
    std::optional<DeviceSettings> settings_;
    std::unique_ptr<PrintJob> job_;
    bool printing_ = false;
    bool askingForSelection_ = false;
    CanvasFont font_;
};

// The process's printer object over the system's printing, created on the first call.
Printer& processPrinter();

} // namespace marbete
