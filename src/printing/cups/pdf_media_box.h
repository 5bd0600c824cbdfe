#pragma once
// Qt writes a PDF page's size in whole points, while a printer's medium seldom measures whole
// points (a 100 x 50 mm label is 283.46 x 141.73). A filter that fits the page to the medium
// would then shift or scale the layout by a fraction of a point. This sets the page's box to the
// medium's exact size, in place and at the same length so that the file's offsets stay valid,
// keeping the top-left corner where the drawing starts.

#include <string>

namespace marbete {

// Leaves `pdf` as it is when its box is not the whole-point rounding of the given size.
void setExactMediaBox(std::string& pdf, double widthPoints, double heightPoints);

} // namespace marbete
