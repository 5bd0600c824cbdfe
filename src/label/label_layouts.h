#pragma once
// What each print command puts on its page. Positions are printer dots from the top-left of the
// printable area and are never scaled to the printer's resolution; sizes are points, which the
// printer converts at its own resolution, so letters keep their size while the spacing does not.

#include "label/label_lines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marbete {

// Every job prints in this face, black and bold; only the size differs between the layouts.
inline constexpr const char* kLabelFontName = "Arial";
inline constexpr std::uint32_t kLabelFontColor = 0x000000;

struct LayoutItem {
    int x = 0;
    int y = 0;
    std::string text;  // code page 1252; drawn when labelLine is 0
    int labelLine = 0; // 1..8: the text of that label line, read just before the item is drawn
};

struct LabelLayout {
    int fontSize = 0;              // points
    std::vector<LayoutItem> items; // in drawing order
};

// The eight label lines, 35 dots apart, in 11 points.
const LabelLayout& templateLayout();
// "FRAGIL" in 66 points.
const LabelLayout& fragileLayout();
// "COPIA DE" above "FACTURA" in 44 points.
const LabelLayout& invoiceCopyLayout();

} // namespace marbete
