/*
 * Turns a Windows error code into a UTF-8 phrase that fits inside a sentence, and a 64-bit file
 * offset into the OVERLAPPED form.
 */
#include "dbase/storage/win32/system_text.h"

namespace marbete::dbase::detail::win32 {

std::string systemText(DWORD error) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own buffer in text,
    // hence the cast; LocalFree releases it once copied.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "system error " + std::to_string(error);
    }
    std::wstring wide(text, length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
        wide.pop_back();
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              size, nullptr, nullptr);
    }
    return utf8;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    // The offset is split into two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

} // namespace marbete::dbase::detail::win32
