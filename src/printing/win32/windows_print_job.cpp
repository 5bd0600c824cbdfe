#include "printing/win32/windows_print_job.h"

#include "printing/win32/printer_device.h"
#include "printing/win32/windows_text.h"

namespace marbete::win32 {
namespace {

JobAnswer refused(std::optional<SystemFailure> failure) {
    return JobAnswer{false, 0, {}, std::move(failure)};
}

// The job's device context: the printer's own settings with the job's copy count.
DeviceContext jobDeviceContext(const std::wstring& printer, int copies,
                               std::optional<SystemFailure>& failure) {
    const PrinterHandle handle = PrinterHandle::open(printer, failure);
    if (!handle) {
        return nullptr;
    }
    DevMode mode = DevMode::ofPrinter(handle, printer, copies, failure);
    if (!mode) {
        return nullptr;
    }
    DeviceContext dc(::CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, mode.get()));
    if (!dc) {
        failure = lastFailure();
    }
    return dc;
}

// Once EndDoc has returned the job is the spooler's; the only way back is to delete it there.
void deleteJob(const std::wstring& printer, int job) {
    std::optional<SystemFailure> ignored;
    const PrinterHandle handle = PrinterHandle::open(printer, ignored);
    if (handle) {
        ::SetJobW(handle.get(), static_cast<DWORD>(job), 0, nullptr, JOB_CONTROL_DELETE);
    }
}

} // namespace

WindowsPrintJob::WindowsPrintJob(std::string printer, const DeviceSettings& settings)
    : printer_(wideFromUtf8(printer)), copies_(settings.copies) {}

void WindowsPrintJob::drawText(int x, int y, const std::string& text, const CanvasFont& font) {
    lines_.push_back(PageLine{x, y, wideFromCp1252(text), font});
}

JobAnswer WindowsPrintJob::submit(GiveUpSignal& givenUp) {
    // Not every call below sets the last error when it fails; none is then reported rather than
    // one left from before.
    ::SetLastError(ERROR_SUCCESS);
    std::optional<SystemFailure> failure;
    const DeviceContext dc = jobDeviceContext(printer_, copies_, failure);
    if (!dc) {
        return refused(failure);
    }
    if (givenUp) {
        return refused(std::nullopt);
    }
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = L"";
    const int job = ::StartDocW(dc.get(), &document);
    if (job <= 0) {
        return refused(lastFailure());
    }
    auto abandon = [&](std::optional<SystemFailure> why) {
        ::AbortDoc(dc.get());
        return refused(std::move(why));
    };
    if (::StartPage(dc.get()) <= 0) {
        return abandon(lastFailure());
    }
    if (auto drawFailure = drawLines(dc.get(), lines_)) {
        return abandon(drawFailure);
    }
    if (::EndPage(dc.get()) <= 0) {
        return abandon(lastFailure());
    }
    if (givenUp) {
        return abandon(std::nullopt);
    }
    if (::EndDoc(dc.get()) <= 0) {
        return refused(lastFailure());
    }
    // Given up on while the spooler took the document: the operator was told that nothing was
    // printed.
    if (givenUp) {
        deleteJob(printer_, job);
        return refused(std::nullopt);
    }
    return JobAnswer{true, job, {}, std::nullopt};
}

} // namespace marbete::win32
