// Byte locks on POSIX systems: open-file-description locks (F_OFD_SETLK). They conflict with the
// classic POSIX locks of other processes (Samba and Wine map Windows locks onto those, and
// FoxPro-compatible programs such as Harbour take those) and between two opens of one file in
// this process. The shared-use mark is flock(), the one FoxPro-compatible programs on POSIX take
// for the time a table is open: LOCK_SH shared, LOCK_EX when they open it exclusively.

#include "dbase/storage/byte_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace marbete::dbase::detail {
namespace {

bool setLock(FileHandle file, short type, std::uint64_t offset, int& error) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    if (::fcntl(static_cast<int>(file), F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    error = errno;
    return false;
}

ByteLockAttempt attemptFrom(int error, std::string& reason) {
    if (error == EAGAIN || error == EACCES || error == EINTR || error == EWOULDBLOCK) {
        return ByteLockAttempt::HeldByAnother;
    }
    reason = std::strerror(error);
    return ByteLockAttempt::Failed;
}

} // namespace

ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason,
                            LockKind kind) {
    int error = 0;
    if (setLock(file, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, error)) {
        return ByteLockAttempt::Taken;
    }
    return attemptFrom(error, reason);
}

void unlockByte(FileHandle file, std::uint64_t offset) {
    int ignored = 0;
    setLock(file, F_UNLCK, offset, ignored);
}

ByteLockAttempt tryMarkSharedUse(FileHandle file, std::string& reason) {
    if (::flock(static_cast<int>(file), LOCK_SH | LOCK_NB) == 0) {
        return ByteLockAttempt::Taken;
    }
    const int error = errno;
    // A file system without flock (some network mounts) has no exclusive users to see either.
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
        return ByteLockAttempt::Taken;
    }
    return attemptFrom(error, reason);
}

void unmarkSharedUse(FileHandle file) {
    ::flock(static_cast<int>(file), LOCK_UN);
}

} // namespace marbete::dbase::detail
