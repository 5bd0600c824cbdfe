#pragma once
// What each print command puts on its page. The layouts were made for a 203-dpi label printer:
// positions are dots of such a printer from the top-left of the printable area. On any other
// printer they are scaled to its resolution, across by its horizontal and down by its vertical
// dots per inch, so the label keeps its physical size and its lines stand clear of each other;
// on a 203-dpi printer they stay exactly as written. Sizes are points, which the printer converts
// at its own resolution.

#include "label/label_lines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marbete {

// Every job prints in this face, black and bold; only the size differs between the layouts.
inline constexpr const char* kLabelFontName = "Arial";
inline constexpr std::uint32_t kLabelFontColor = 0x000000;

// The resolution the layouts' dots belong to.
inline constexpr int kLayoutDotsPerInch = 203;

struct LayoutItem {
    int x = 0; // dots at kLayoutDotsPerInch
    int y = 0;
    std::string text;  // code page 1252; drawn when labelLine is 0
    int labelLine = 0; // 1..8: the text of that label line, read just before the item is drawn
};

struct LabelLayout {
    int fontSize = 0;              // points
    std::vector<LayoutItem> items; // in drawing order
};

// A layout position in dots of a printer with `dotsPerInch`: round(dots x dotsPerInch / 203).
int toPrinterDots(int layoutDots, int dotsPerInch);

// The eight label lines, 35 dots apart, in 11 points.
const LabelLayout& templateLayout();
// "FRAGIL" in 66 points.
const LabelLayout& fragileLayout();
// "COPIA DE" above "FACTURA" in 44 points.
const LabelLayout& invoiceCopyLayout();

} // namespace marbete
