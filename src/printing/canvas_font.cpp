#include "printing/canvas_font.h"

#include <cstdlib>

namespace marbete {

int CanvasFont::emHeightDots(int dotsPerInch) const {
    // Halves round away from zero, as printer drivers do.
    const long long scaled = static_cast<long long>(size_) * dotsPerInch;
    const long long rounded = (std::llabs(scaled) * 2 + 72) / 144;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

} // namespace marbete
