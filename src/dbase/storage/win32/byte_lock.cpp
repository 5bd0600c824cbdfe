// Byte locks on Windows: the system's byte-range locks (LockFileEx) on the table's handle,
// exclusive, one byte. FoxPro and dBASE programs on Windows lock so, and ours and theirs exclude
// each other.

#include "dbase/storage/byte_lock.h"

#include "dbase/storage/win32/system_text.h"

namespace marbete::dbase::detail {
namespace {

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

} // namespace

ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason) {
    OVERLAPPED where = win32::at(offset);
    if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
        return ByteLockAttempt::Taken;
    }
    const DWORD error = ::GetLastError();
    // Held by another: ERROR_LOCK_VIOLATION (ERROR_IO_PENDING would be an overlapped handle,
    // which ours is not).
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return ByteLockAttempt::HeldByAnother;
    }
    reason = win32::systemText(error);
    return ByteLockAttempt::Failed;
}

void unlockByte(FileHandle file, std::uint64_t offset) {
    OVERLAPPED where = win32::at(offset);
    ::UnlockFileEx(handleOf(file), 0, 1, 0, &where);
}

} // namespace marbete::dbase::detail
