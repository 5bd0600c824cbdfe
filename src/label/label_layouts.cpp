#include "label/label_layouts.h"

#include <cmath>

namespace marbete {
namespace {

constexpr int kLeftMargin = 50;
constexpr int kTopMargin = 60;
constexpr int kLabelLineSpacing = 35;

LabelLayout makeTemplateLayout() {
    LabelLayout layout{.fontSize = 11, .items = {}};
    for (int line = 1; line <= kLabelLineCount; ++line) {
        layout.items.push_back({.x = kLeftMargin,
                                .y = kTopMargin + kLabelLineSpacing * (line - 1),
                                .text = {},
                                .labelLine = line});
    }
    return layout;
}

} // namespace

int toPrinterDots(int layoutDots, int dotsPerInch) {
    return static_cast<int>(
        std::lround(static_cast<double>(layoutDots) * dotsPerInch / kLayoutDotsPerInch));
}

const LabelLayout& templateLayout() {
    static const LabelLayout layout = makeTemplateLayout();
    return layout;
}

const LabelLayout& fragileLayout() {
    static const LabelLayout layout{
        .fontSize = 66, .items = {{.x = kLeftMargin, .y = kTopMargin, .text = "FRAGIL"}}};
    return layout;
}

const LabelLayout& invoiceCopyLayout() {
    static const LabelLayout layout{
        .fontSize = 44,
        .items = {{.x = kLeftMargin, .y = kTopMargin, .text = "COPIA DE"},
                  {.x = kLeftMargin, .y = 200, .text = "FACTURA"}}};
    return layout;
}

} // namespace marbete
