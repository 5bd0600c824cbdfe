#pragma once
// One byte locked on an open handle (LockFileEx), for the table's locks (byte_lock.cpp) and the
// index's (index_file_io.cpp) alike.

#include "dbase/storage/byte_lock.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace marbete::dbase::detail::win32 {

ByteLockAttempt lockByteOn(HANDLE handle, std::uint64_t offset, LockKind kind, std::string& reason);
void unlockByteOn(HANDLE handle, std::uint64_t offset);

} // namespace marbete::dbase::detail::win32
