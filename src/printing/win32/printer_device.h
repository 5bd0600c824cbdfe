#pragma once
// A printer as the Windows spooler opens it: its handle, its device settings (a DEVMODE, which
// carries the copy count) and a device context made from them, for asking what the device is
// (CreateICW) or for drawing a job (CreateDCW). Each owns what it holds.

#include "printing/print_spooler.h"

#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace marbete::win32 {

class PrinterHandle {
public:
    // The system's failure when the printer cannot be opened (an unknown name among them).
    static PrinterHandle open(const std::wstring& name, std::optional<SystemFailure>& failure);
    PrinterHandle(PrinterHandle&& other) noexcept;
    PrinterHandle& operator=(PrinterHandle&&) = delete;
    ~PrinterHandle();

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    explicit PrinterHandle(HANDLE handle) : handle_(handle) {}
    HANDLE handle_ = nullptr;
};

// A printer's default device settings as its driver gives them, with the driver's own part after
// the public one.
class DevMode {
public:
    // With `copies` written in when it is 1 or more, and checked by the driver; a count below 1
    // leaves the driver's own, so the printer makes its single copy.
    static DevMode ofPrinter(const PrinterHandle& printer, const std::wstring& name, int copies,
                             std::optional<SystemFailure>& failure);

    explicit operator bool() const { return !storage_.empty(); }
    DEVMODEW* get() { return reinterpret_cast<DEVMODEW*>(storage_.data()); }

private:
    // Of the driver's size, aligned as a DEVMODEW must be.
    std::vector<std::max_align_t> storage_;
};

struct DeviceContextDelete {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using DeviceContext = std::unique_ptr<std::remove_pointer_t<HDC>, DeviceContextDelete>;

// The resolution, the medium and the printable area of a printer's device context, in the units
// of DeviceSettings; nothing when the device gives no resolution or no medium.
std::optional<DeviceSettings> deviceSettingsOf(HDC dc);

} // namespace marbete::win32
