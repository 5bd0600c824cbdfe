#pragma once
// One byte of a file locked exclusively, the system's way; the part of a record lock that differs
// between systems (posix/byte_lock.cpp: open-file-description locks; win32/byte_lock.cpp:
// LockFileEx). Waiting, offsets and messages are the record lock's own (record_lock.cpp).

#include "dbase/storage/file_handle.h"

#include <cstdint>
#include <string>

namespace marbete::dbase::detail {

enum class ByteLockAttempt { Taken, HeldByAnother, Failed };

// Tries once, without waiting; on Failed, `reason` says why in the system's words.
ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason);
void unlockByte(FileHandle file, std::uint64_t offset);

} // namespace marbete::dbase::detail
