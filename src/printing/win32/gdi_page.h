#pragma once
// The page of a job as GDI draws it on a printer's device context: lines of text, each with the
// canvas font it was drawn with, in the device's own dots.

#include "printing/canvas_font.h"
#include "printing/print_spooler.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace marbete::win32 {

struct PageLine {
    int x = 0;
    int y = 0;
    std::wstring text;
    CanvasFont font;
};

// Draws `lines` in turn, each cell's top-left at its (x, y) from the printable area's top-left
// and filled white under the letters, so that a later line covers what it overlaps. The
// system's failure when a font cannot be made or a line not drawn.
std::optional<SystemFailure> drawLines(HDC dc, const std::vector<PageLine>& lines);

} // namespace marbete::win32
