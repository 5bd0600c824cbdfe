#include "customers/found_row_placement.h"

#include <algorithm>

namespace marbete {

std::size_t topRowShowingFound(std::size_t found, std::size_t visibleRows, std::size_t rowCount) {
    const std::size_t rows = std::max<std::size_t>(visibleRows, 1);
    const std::size_t above = (rows - 1) / 2;
    const std::size_t top = found > above ? found - above : 0;
    const std::size_t lastTop = rowCount > rows ? rowCount - rows : 0;
    return std::min(top, lastTop);
}

} // namespace marbete
