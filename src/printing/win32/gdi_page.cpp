/*
 * Draws text lines on a device context through GDI. drawLines() sets alignment and an opaque white
 * background once, then gives each non-empty line its own font, which lives for that line alone.
 * The first failure ends the drawing, and lines already drawn stay on the context.
 */
#include "printing/win32/gdi_page.h"

#include "printing/win32/windows_text.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace marbete::win32 {
namespace {

struct ObjectDelete {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, ObjectDelete>;

// A negative height asks for the character height (em) rather than the cell's, as the PDF page
// of the CUPS side sizes its letters.
Font gdiFont(const CanvasFont& font, int dotsPerInchY) {
    const FontStyles style = font.style();
    const std::wstring face = wideFromCp1252(font.name());
    // At least 1 before the sign, because CreateFontW takes a height of 0 as a request for its
    // default size.
    return Font(::CreateFontW(
        -std::max(1, font.emHeightDots(dotsPerInchY)), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL,
        style.italic, style.underline, style.strikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

// COLORREF keeps red in its low byte, so 0xFF8000 becomes 0x0080FF.
COLORREF gdiColor(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

std::optional<SystemFailure> drawLines(HDC dc, const std::vector<PageLine>& lines) {
    const int dotsPerInchY = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(255, 255, 255));
    for (const PageLine& line : lines) {
        if (line.text.empty()) {
            continue;
        }
        Font font = gdiFont(line.font, dotsPerInchY);
        if (!font) {
            return lastFailure();
        }
        const HGDIOBJ previous = ::SelectObject(dc, font.get());
        ::SetTextColor(dc, gdiColor(line.font.color()));
        const BOOL drawn =
            ::TextOutW(dc, line.x, line.y, line.text.data(), static_cast<int>(line.text.size()));
        // Read before SelectObject, which could overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::SelectObject(dc, previous);
        if (!drawn) {
            return systemFailure(error);
        }
    }
    return std::nullopt;
}

} // namespace marbete::win32
