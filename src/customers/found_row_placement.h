#pragma once
// Where the grid shows a record that a search found: in the middle row of the visible rows, with
// the records before it above, unless it stands too near either end of the table for that.

#include <cstddef>

namespace marbete {

// The first visible row when `found` is to be shown among `visibleRows` rows of a table of
// `rowCount` rows: row (visibleRows - 1) / 2 of the view where possible; near the start the
// found row stands higher, near the end the rows above it fill the view.
std::size_t topRowShowingFound(std::size_t found, std::size_t visibleRows, std::size_t rowCount);

} // namespace marbete
