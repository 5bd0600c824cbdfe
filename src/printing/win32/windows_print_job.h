#pragma once
// A job on a printer of the Windows spooler. Its lines are kept as they are drawn; submit() then
// makes the whole job on the request's thread, where waiting on the spooler blocks no window:
// a device context from the printer's settings with the job's copy count (DEVMODE dmCopies), one
// document of one page (StartDocW, StartPage, the lines, EndPage, EndDoc). A job given up on
// before EndDoc is aborted (AbortDoc) and never reaches the printer; one given up on after it is
// deleted from the printer's queue.

#include "printing/print_spooler.h"
#include "printing/win32/gdi_page.h"

#include <string>
#include <vector>

namespace marbete::win32 {

class WindowsPrintJob : public PrintJob {
public:
    WindowsPrintJob(std::string printer, const DeviceSettings& settings);

    void drawText(int x, int y, const std::string& text, const CanvasFont& font) override;
    void endPage() override {}
    JobAnswer submit(GiveUpSignal& givenUp) override;

private:
    std::wstring printer_;
    int copies_;
    std::vector<PageLine> lines_;
};

} // namespace marbete::win32
