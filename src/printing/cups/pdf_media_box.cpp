#include "printing/cups/pdf_media_box.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace marbete {

void setExactMediaBox(std::string& pdf, double widthPoints, double heightPoints) {
    static const std::string key = "/MediaBox [";
    const std::size_t open = pdf.find(key);
    if (open == std::string::npos || pdf.find(key, open + 1) != std::string::npos) {
        return; // one page is all the program draws
    }
    const std::size_t first = open + key.size();
    const std::size_t close = pdf.find(']', first);
    if (close == std::string::npos) {
        return;
    }
    std::istringstream numbers(pdf.substr(first, close - first));
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!(numbers >> left >> bottom >> right >> top) || left != 0 || bottom != 0 ||
        std::fabs(right - widthPoints) >= 1 || std::fabs(top - heightPoints) >= 1) {
        return;
    }
    if (std::fabs(right - widthPoints) < 0.0005 && std::fabs(top - heightPoints) < 0.0005) {
        return; // already exact
    }
    // The drawing hangs from the top edge, so the top stays and the bottom moves. Fewer
    // decimals when the room is short: a thousandth of a point is far below a printer's dot.
    const std::size_t room = close - first;
    char box[96];
    int length = -1;
    for (int decimals = 4; decimals >= 2; --decimals) {
        length = std::snprintf(box, sizeof box, "0 %.*f %.*f %.*f", decimals, top - heightPoints,
                               decimals, widthPoints, decimals, top);
        if (length >= 0 && static_cast<std::size_t>(length) <= room) {
            break;
        }
    }
    if (length < 0 || static_cast<std::size_t>(length) > room) {
        return;
    }
    std::string replacement(box);
    replacement.append(room - replacement.size(), ' ');
    pdf.replace(first, room, replacement);
}

} // namespace marbete
