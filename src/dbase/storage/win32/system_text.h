#pragma once
// Helpers the Windows storage shares: the system's reason for a failure, in UTF-8 as every
// message of the engine is, and paths and offsets in the forms the system's calls take.

#include <windows.h>

#include <cstdint>
#include <string>

namespace marbete::dbase::detail::win32 {

// FormatMessageW's text for `error`, without its closing full stop and line break (our sentences
// add their own).
std::string systemText(DWORD error);

// An OVERLAPPED that names `offset`, for ReadFile, WriteFile, LockFileEx and UnlockFileEx.
OVERLAPPED at(std::uint64_t offset);

// The most one ReadFile or WriteFile moves: its count is a DWORD.
inline constexpr std::size_t kMostAtOnce = 1u << 30;

} // namespace marbete::dbase::detail::win32
