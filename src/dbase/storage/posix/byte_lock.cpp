// Byte locks on POSIX systems: open-file-description locks (F_OFD_SETLK) on the table's
// descriptor. They conflict with the classic POSIX locks of other processes (Samba and Wine map
// Windows locks onto those) and between two tables open in this process.

#include "dbase/storage/byte_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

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

} // namespace

ByteLockAttempt tryLockByte(FileHandle file, std::uint64_t offset, std::string& reason) {
    int error = 0;
    if (setLock(file, F_WRLCK, offset, error)) {
        return ByteLockAttempt::Taken;
    }
    if (error == EAGAIN || error == EACCES || error == EINTR) {
        return ByteLockAttempt::HeldByAnother;
    }
    reason = std::strerror(error);
    return ByteLockAttempt::Failed;
}

void unlockByte(FileHandle file, std::uint64_t offset) {
    int ignored = 0;
    setLock(file, F_UNLCK, offset, ignored);
}

} // namespace marbete::dbase::detail
