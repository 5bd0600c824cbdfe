#pragma once
// One byte of a file locked, the system's way; the part of every lock that differs between
// systems (posix/byte_lock.cpp: open-file-description locks; win32/byte_lock.cpp: LockFileEx).
// Waiting, offsets and messages are the callers' own (lock_wait.h, record_lock.cpp,
// index_lock.cpp).
//
// A shared lock lets other shared locks of the same byte in and keeps exclusive ones out: the
// index's lock is taken shared by its readers and exclusively by its writers, as FoxPro-compatible
// programs take it.

#include "dbase/storage/file_handle.h"

#include <cstdint>
#include <string>

namespace marbete::dbase::detail {

enum class ByteLockAttempt { Taken, HeldByAnother, Failed };
enum class LockKind { Shared, Exclusive };

// Tries once, without waiting; on Failed, `reason` says why in the system's words.
ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason,
                            LockKind kind = LockKind::Exclusive);
void unlockByte(FileHandle file, std::uint64_t offset);

// The table's shared-use mark, the one FoxPro-compatible programs honour: a program that opens
// the table for itself (FoxPro's USE ... EXCLUSIVE, before a PACK or a REINDEX) is refused while
// another holds the mark, and the mark is refused while such a program has the table. On POSIX
// systems it is flock(LOCK_SH) on the file; on Windows the share modes of each opening are the
// mark, so these cost nothing there (win32/opened_file.cpp waits for an exclusive user instead).
ByteLockAttempt tryMarkSharedUse(FileHandle file, std::string& reason);
void unmarkSharedUse(FileHandle file);

} // namespace marbete::dbase::detail
