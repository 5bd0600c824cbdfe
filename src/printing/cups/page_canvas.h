#pragma once
// The device context of one job: its one page, drawn in printer dots at the printer's own
// resolution onto the printer's default medium, kept in memory as a PDF document.

#include "printing/canvas_font.h"
#include "printing/print_spooler.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>

#include <memory>
#include <string>

namespace marbete {

class PageCanvas {
public:
    // Starts the document and its page; nothing when no page can be made from `settings`.
    static std::unique_ptr<PageCanvas> open(const DeviceSettings& settings);
    ~PageCanvas();
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    // One line of code page 1252 text whose cell has its top-left corner at (x, y) dots from
    // the printable area's top-left. The cell is filled white under the letters.
    void drawText(int x, int y, const std::string& text, const CanvasFont& font);

    // Ends the page and the document; the PDF as it goes to the spooler.
    std::string finish();

private:
    explicit PageCanvas(const DeviceSettings& settings);
    bool begin();
    QFont qtFont(const CanvasFont& font) const;

    DeviceSettings settings_;
    QByteArray pdf_;
    QBuffer buffer_;
    QPdfWriter writer_;
    QPainter painter_;
};

} // namespace marbete
