// Byte locks on Windows: the system's byte-range locks (LockFileEx), one byte, exclusive or
// shared. FoxPro and dBASE programs on Windows lock so, and ours and theirs exclude each other. A
// lock is held by the handle that took it, so the table's file stays open while it is held (one
// use of the OpenedFile, win32/opened_file.h, from the lock to the unlock).
//
// The shared-use mark is the share modes of every opening: while any use has the table open,
// a program asking for it alone is refused, and while such a program has it, our opening waits
// (OpenedFile). Nothing more to take here.

#include "dbase/storage/byte_lock.h"

#include "dbase/storage/win32/handle_lock.h"
#include "dbase/storage/win32/opened_file.h"
#include "dbase/storage/win32/system_text.h"

namespace marbete::dbase::detail {
namespace {

win32::OpenedFile& openedFile(FileHandle file) {
    return *reinterpret_cast<win32::OpenedFile*>(file);
}

} // namespace

namespace win32 {

ByteLockAttempt lockByteOn(HANDLE handle, std::uint64_t offset, LockKind kind,
                           std::string& reason) {
    OVERLAPPED where = at(offset);
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(handle, flags, 0, 1, 0, &where)) {
        return ByteLockAttempt::Taken;
    }
    const DWORD error = ::GetLastError();
    // Held by another: ERROR_LOCK_VIOLATION (ERROR_IO_PENDING would be an overlapped handle,
    // which ours is not).
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return ByteLockAttempt::HeldByAnother;
    }
    reason = systemText(error);
    return ByteLockAttempt::Failed;
}

void unlockByteOn(HANDLE handle, std::uint64_t offset) {
    OVERLAPPED where = at(offset);
    ::UnlockFileEx(handle, 0, 1, 0, &where);
}

} // namespace win32

ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason,
                            LockKind kind) {
    win32::OpenedFile& opened = openedFile(file);
    const HANDLE handle = opened.beginUse();
    const ByteLockAttempt attempt = win32::lockByteOn(handle, offset, kind, reason);
    if (attempt != ByteLockAttempt::Taken) {
        opened.endUse();
    }
    return attempt;
}

void unlockByte(FileHandle file, std::uint64_t offset) {
    win32::OpenedFile& opened = openedFile(file);
    win32::unlockByteOn(opened.handle(), offset);
    opened.endUse();
}

ByteLockAttempt tryMarkSharedUse(FileHandle, std::string&) {
    return ByteLockAttempt::Taken;
}

void unmarkSharedUse(FileHandle) {}

} // namespace marbete::dbase::detail
