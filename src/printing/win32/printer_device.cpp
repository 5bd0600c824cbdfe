/*
 * Wraps a printer's handle and driver settings, and measures its page. PrinterHandle closes what
 * it opened; DevMode uses such a handle to fetch the driver's settings and, if asked, merge a copy
 * count into them. Both report errors through the caller's failure argument, written only when a
 * call fails. deviceSettingsOf() works from a device context alone and turns its pixel measures
 * into 1/100 mm.
 */
#include "printing/win32/printer_device.h"

#include "printing/win32/windows_text.h"

#include <cmath>

namespace marbete::win32 {

PrinterHandle PrinterHandle::open(const std::wstring& name, std::optional<SystemFailure>& failure) {
    std::wstring mutableName = name;
    HANDLE handle = nullptr;
    if (!::OpenPrinterW(mutableName.data(), &handle, nullptr)) {
        failure = lastFailure();
        return PrinterHandle(nullptr);
    }
    return PrinterHandle(handle);
}

// The source is left null, so that only one of the two destructors closes the handle.
PrinterHandle::PrinterHandle(PrinterHandle&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

PrinterHandle::~PrinterHandle() {
    if (handle_ != nullptr) {
        ::ClosePrinter(handle_);
    }
}

// Asks the driver for the buffer size, lets it fill the buffer, then has it merge the copy count.
// A failure at any step returns a mode with empty storage.
DevMode DevMode::ofPrinter(const PrinterHandle& printer, const std::wstring& name, int copies,
                           std::optional<SystemFailure>& failure) {
    std::wstring device = name;
    DevMode mode;
    ::SetLastError(ERROR_SUCCESS); // the driver may fail without saying why
    const LONG size =
        ::DocumentPropertiesW(nullptr, printer.get(), device.data(), nullptr, nullptr, 0);
    if (size <= 0) {
        failure = lastFailure();
        return mode;
    }
    // Rounded up to whole max_align_t units, which keeps the structure aligned: with 16-byte
    // units, 220 bytes take 14.
    const std::size_t units =
        (static_cast<std::size_t>(size) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    mode.storage_.resize(units);
    if (::DocumentPropertiesW(nullptr, printer.get(), device.data(), mode.get(), nullptr,
                              DM_OUT_BUFFER) != IDOK) {
        failure = lastFailure();
        mode.storage_.clear();
        return mode;
    }
    // A count below 1 keeps the driver's own default.
    if (copies < 1) {
        return mode;
    }
    mode.get()->dmCopies = static_cast<short>(copies);
    // The driver heeds dmCopies only when this bit marks it as set.
    mode.get()->dmFields |= DM_COPIES;
    // The driver takes the count into its own part and may bring it within what it can print.
    if (::DocumentPropertiesW(nullptr, printer.get(), device.data(), mode.get(), mode.get(),
                              DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        failure = lastFailure();
        mode.storage_.clear();
    }
    return mode;
}

namespace {

constexpr double kHundredthsOfMmPerInch = 2540.0;

// Device pixels at `dotsPerInch` in 1/100 mm, to the nearest.
int hundredthsOfMm(int pixels, int dotsPerInch) {
    // For example, 4960 pixels at 600 dots per inch give 20997.
    return static_cast<int>(std::lround(pixels * kHundredthsOfMmPerInch / dotsPerInch));
}

} // namespace

// A printer's device context counts from the printable area's top-left; the physical page and
// the offset give the medium and the unprintable margins around that area.
std::optional<DeviceSettings> deviceSettingsOf(HDC dc) {
    DeviceSettings settings;
    settings.dotsPerInchX = ::GetDeviceCaps(dc, LOGPIXELSX);
    settings.dotsPerInchY = ::GetDeviceCaps(dc, LOGPIXELSY);
    const int width = ::GetDeviceCaps(dc, PHYSICALWIDTH);
    const int height = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    const int left = ::GetDeviceCaps(dc, PHYSICALOFFSETX);
    const int top = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    const int printableWidth = ::GetDeviceCaps(dc, HORZRES);
    const int printableHeight = ::GetDeviceCaps(dc, VERTRES);
    // The resolutions are divisors below, so zero must not get past here.
    if (settings.dotsPerInchX <= 0 || settings.dotsPerInchY <= 0 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const int dpiX = settings.dotsPerInchX;
    const int dpiY = settings.dotsPerInchY;
    settings.mediaWidth = hundredthsOfMm(width, dpiX);
    settings.mediaHeight = hundredthsOfMm(height, dpiY);
    settings.marginLeft = hundredthsOfMm(left, dpiX);
    settings.marginTop = hundredthsOfMm(top, dpiY);
    // What the left offset and printable width leave over: 4960 - 100 - 4760 is 100 pixels, or 423
    // at 600 dots per inch.
    settings.marginRight = hundredthsOfMm(width - left - printableWidth, dpiX);
    settings.marginBottom = hundredthsOfMm(height - top - printableHeight, dpiY);
    return settings;
}

} // namespace marbete::win32
