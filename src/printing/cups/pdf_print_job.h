#pragma once
// A job whose page is a PDF drawn in memory (page_canvas.h) and handed whole to whoever sends it:
// the CUPS spooler, or a test's scripted one. The PDF is finished when the page ends, on the
// thread that drew it, since the fonts that drew it belong to that thread; only the sending
// runs on the request's thread.

#include "printing/cups/page_canvas.h"
#include "printing/print_spooler.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace marbete {

class PdfPrintJob : public PrintJob {
public:
    using Send = std::function<JobAnswer(std::string_view pdf, GiveUpSignal& givenUp)>;

    // Nothing when no page can be made from `settings`.
    static std::unique_ptr<PdfPrintJob> open(const DeviceSettings& settings, Send send);

    void drawText(int x, int y, const std::string& text, const CanvasFont& font) override;
    void endPage() override;
    JobAnswer submit(GiveUpSignal& givenUp) override;

private:
    PdfPrintJob(std::unique_ptr<PageCanvas> page, Send send);

    std::unique_ptr<PageCanvas> page_;
    std::string pdf_;
    Send send_;
};

} // namespace marbete
