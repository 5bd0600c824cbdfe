/*
 * Holds the page while it is drawn, swaps it for the finished PDF bytes when the page ends, and
 * passes those to the supplied sender.
 */
#include "printing/cups/pdf_print_job.h"

namespace marbete {

std::unique_ptr<PdfPrintJob> PdfPrintJob::open(const DeviceSettings& settings, Send send) {
    std::unique_ptr<PageCanvas> page = PageCanvas::open(settings);
    if (!page) {
        return nullptr;
    }
    return std::unique_ptr<PdfPrintJob>(new PdfPrintJob(std::move(page), std::move(send)));
}

PdfPrintJob::PdfPrintJob(std::unique_ptr<PageCanvas> page, Send send)
    : page_(std::move(page)), send_(std::move(send)) {}

void PdfPrintJob::drawText(int x, int y, const std::string& text, const CanvasFont& font) {
    if (page_) {
        page_->drawText(x, y, text, font);
    }
}

void PdfPrintJob::endPage() {
    if (page_) {
        pdf_ = page_->finish();
        // Without a page, later drawText and endPage calls do nothing, so the stored PDF stays as
        // finished.
        page_.reset();
    }
}

JobAnswer PdfPrintJob::submit(GiveUpSignal& givenUp) {
    // The sender gets a view into this job's own string, empty if endPage has not run.
    return send_(pdf_, givenUp);
}

} // namespace marbete
