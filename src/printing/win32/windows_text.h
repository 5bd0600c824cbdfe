#pragma once
// Texts as the Windows spooler and GDI take them (UTF-16), from and to the forms the program keeps
// them in: printer names and messages in UTF-8, label texts and font names in code page 1252.
// And the system's own words for a failed call.

#include "printing/print_spooler.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace marbete::win32 {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);
std::wstring wideFromCp1252(std::string_view text);

// `error` with FormatMessageW's text for it, in UTF-8, without its closing line break.
SystemFailure systemFailure(DWORD error);
// The calling thread's last error.
SystemFailure lastFailure();

} // namespace marbete::win32
