/*
 * Converts texts between UTF-8, code page 1252 and the UTF-16 of the Windows calls, and turns
 * error codes into messages. The UTF-8 conversions call the system twice, first for the length and
 * then for the text.
 */
#include "printing/win32/windows_text.h"

#include "core/cp1252.h"

namespace marbete::win32 {

std::wstring wideFromUtf8(std::string_view utf8) {
    // The system call takes a zero length as an error, so empty text never reaches it.
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Every character of 1252 is in the Basic Multilingual Plane: one UTF-16 unit each.
std::wstring wideFromCp1252(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) {
        // A plain char may be signed: without the cast, byte 0xE9 would arrive as -23 instead of
        // 233.
        wide.push_back(static_cast<wchar_t>(cp1252::toUnicode(static_cast<unsigned char>(c))));
    }
    return wide;
}

// When the system has no text for the code, the failure carries the number with an empty text.
SystemFailure systemFailure(DWORD error) {
    SystemFailure failure{static_cast<int>(error), {}};
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return failure;
    }
    // Trimmed from the end only: "Access is denied.\r\n" becomes "Access is denied."
    std::wstring_view wide(text, length);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
        wide.remove_suffix(1);
    }
    failure.text = utf8FromWide(wide);
    ::LocalFree(text);
    return failure;
}

// Must come straight after the failed call, as a later system call may overwrite the thread's
// error.
SystemFailure lastFailure() {
    return systemFailure(::GetLastError());
}

} // namespace marbete::win32
