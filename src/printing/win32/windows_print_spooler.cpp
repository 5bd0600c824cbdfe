/*
 * Answers what the system's printing can tell and opens jobs on it, turning names from UTF-8 to
 * UTF-16 on the way in and back on the way out. The two listing calls ask the spooler for a size
 * first and then read into a buffer of that size, and they report a failure with the system's
 * text. Reading a printer's settings goes from handle to DEVMODE to information context, and a
 * failure at any step gives just an empty answer.
 */
#include "printing/win32/windows_print_spooler.h"

#include "printing/win32/printer_device.h"
#include "printing/win32/windows_print_job.h"
#include "printing/win32/windows_text.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <vector>

namespace marbete::win32 {

// An empty answer without a failure means that the user has no default printer.
DefaultPrinterAnswer WindowsPrintSpooler::defaultPrinter() {
    DWORD length = 0;
    if (!::GetDefaultPrinterW(nullptr, &length)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            return {std::nullopt, systemFailure(error)};
        }
    }
    std::wstring name(length, L'\0');
    if (!::GetDefaultPrinterW(name.data(), &length)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return {};
        }
        return {std::nullopt, systemFailure(error)};
    }
    // The length counts the closing null: a two-letter name gives 3, and is cut back to 2 here.
    name.resize(std::min<std::size_t>(name.size(), name.find(L'\0')));
    return {utf8FromWide(name), std::nullopt};
}

// The printers of this computer and those it is connected to on print servers.
PrinterListAnswer WindowsPrintSpooler::printers() {
    constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    PrinterListAnswer answer;
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<std::max_align_t> buffer;
    // The list may grow between asking its size and reading it.
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::max_align_t));
        auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
        // The first pass has a zero-sized buffer. With no printers to list it succeeds at once
        // with a count of 0.
        if (::EnumPrintersW(kWhich, nullptr, 4, bytes, size, &needed, &count)) {
            break;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            answer.failure = systemFailure(error);
            return answer;
        }
        // Rounded up to whole units: with units of 16 bytes, 100 needed bytes take 7 units, 112
        // bytes.
        buffer.resize((needed + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    // The names lie in the same buffer as the records, so they are converted before it goes.
    for (DWORD i = 0; i < count; ++i) {
        answer.names.push_back(utf8FromWide(info[i].pPrinterName));
    }
    return answer;
}

std::optional<DeviceSettings>
WindowsPrintSpooler::defaultDeviceSettings(const std::string& printer) {
    const std::wstring name = wideFromUtf8(printer);
    std::optional<SystemFailure> failure;
    const PrinterHandle handle = PrinterHandle::open(name, failure);
    if (!handle) {
        return std::nullopt;
    }
    DevMode mode = DevMode::ofPrinter(handle, name, 0, failure);
    if (!mode) {
        return std::nullopt;
    }
    const DeviceContext ic(::CreateICW(L"WINSPOOL", name.c_str(), nullptr, mode.get()));
    if (!ic) {
        return std::nullopt;
    }
    return deviceSettingsOf(ic.get());
}

// Like the PDF page of the CUPS side, a job is only made from settings that give a page.
std::unique_ptr<PrintJob> WindowsPrintSpooler::openJob(const std::string& printer,
                                                       const DeviceSettings& settings) {
    if (settings.dotsPerInchX <= 0 || settings.dotsPerInchY <= 0 || settings.mediaWidth <= 0 ||
        settings.mediaHeight <= 0) {
        return nullptr;
    }
    return std::make_unique<WindowsPrintJob>(printer, settings);
}

} // namespace marbete::win32
