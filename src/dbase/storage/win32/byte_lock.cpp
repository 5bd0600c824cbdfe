// Byte locks on Windows: the system's byte-range locks (LockFileEx) on the table's handle,
// exclusive, one byte. FoxPro and dBASE programs on Windows lock so, and ours and theirs exclude
// each other. A lock is held by the handle that took it, so the file stays open while it is
// held (one use of the OpenedFile, win32/opened_file.h, from the lock to the unlock).

#include "dbase/storage/byte_lock.h"

#include "dbase/storage/win32/opened_file.h"
#include "dbase/storage/win32/system_text.h"

namespace marbete::dbase::detail {
namespace {

win32::OpenedFile& openedFile(FileHandle file) {
    return *reinterpret_cast<win32::OpenedFile*>(file);
}

} // namespace

ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason) {
    win32::OpenedFile& opened = openedFile(file);
    const HANDLE handle = opened.beginUse();
    OVERLAPPED where = win32::at(offset);
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
        return ByteLockAttempt::Taken;
    }
    const DWORD error = ::GetLastError();
    opened.endUse();
    // Held by another: ERROR_LOCK_VIOLATION (ERROR_IO_PENDING would be an overlapped handle,
    // which ours is not).
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return ByteLockAttempt::HeldByAnother;
    }
    reason = win32::systemText(error);
    return ByteLockAttempt::Failed;
}

void unlockByte(FileHandle file, std::uint64_t offset) {
    win32::OpenedFile& opened = openedFile(file);
    OVERLAPPED where = win32::at(offset);
    ::UnlockFileEx(opened.handle(), 0, 1, 0, &where);
    opened.endUse();
}

} // namespace marbete::dbase::detail
