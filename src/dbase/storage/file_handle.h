#pragma once
// An open file as the system's side of the storage names it, in a type every system's storage
// shares: a descriptor on POSIX systems; on Windows a HANDLE for a file being written (NewFile),
// and for a table's file (MappedFile) the address of our OpenedFile, which opens the file only
// while it is in use (win32/opened_file.h). The headers of this room hold it so that they need no
// system header; only the system's own implementation (posix/, win32/) looks inside.

#include <cstdint>

namespace marbete::dbase::detail {

using FileHandle = std::intptr_t;
// No file: neither a descriptor (they are never negative), nor a HANDLE (-1 is
// INVALID_HANDLE_VALUE, what a failed open returns), nor an address.
inline constexpr FileHandle kNoFile = -1;

} // namespace marbete::dbase::detail
