// Record locks on POSIX systems: open-file-description locks on the table's descriptor.

#include "dbase/storage/record_lock.h"

#include "core/error.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kDBaseLockBase = 1'000'000'000;
constexpr std::uint64_t kFoxProLockBase = 0x7FFFFFFE;
// Other programs hold a record lock while they write it, or while their user edits it: wait
// long enough for the first, not for the second.
constexpr auto kPatience = std::chrono::seconds(3);
constexpr auto kRetryEvery = std::chrono::milliseconds(2);

// Takes (F_WRLCK) or drops (F_UNLCK) the lock on one byte without waiting: F_OFD_SETLK returns at
// once on a conflict, and error is set only when the call fails.
bool setLock(int fd, short type, std::uint64_t offset, int& error) {
    // Zeroed because F_OFD_SETLK requires l_pid to be 0 and fails with EINVAL otherwise.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    error = errno;
    return false;
}

} // namespace

std::uint64_t RecordLock::lockOffset(Dialect dialect, std::uint32_t recordNumber) {
    if (dialect == Dialect::FoxPro2 || dialect == Dialect::VisualFoxPro) {
        // Counts down from the base: record 5 locks 0x7FFFFFF9, the header (0) 0x7FFFFFFE itself.
        return kFoxProLockBase - recordNumber;
    }
    return kDBaseLockBase + recordNumber;
}

RecordLock::RecordLock(const MappedFile& file, Dialect dialect, std::uint32_t recordNumber,
                       const std::string& fileName)
    : handle_(file.handle()), offset_(lockOffset(dialect, recordNumber)) {
    auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    int error = 0;
    while (!setLock(static_cast<int>(handle_), F_WRLCK, offset_, error)) {
        // EAGAIN and EACCES mean another holder has the byte, EINTR that a signal interrupted the
        // call; these are tried again, while other errors would not pass by waiting.
        if (error != EAGAIN && error != EACCES && error != EINTR) {
            throw EDBEngineError("Table " + fileName + ": cannot lock it: " + std::strerror(error) +
                                 ".");
        }
        // Checked after a failed try, so the lock is tried at least once and a free one costs no
        // sleep.
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            std::string what = recordNumber == kHeader ? std::string("its header")
                                                       : "record " + std::to_string(recordNumber);
            throw EDBEngineError("Table " + fileName + ": " + what +
                                 " is locked by another user; try again.");
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
}

RecordLock::~RecordLock() {
    int ignored = 0;
    // Reached only when the constructor got the lock; the result is dropped because a destructor
    // must not throw.
    setLock(static_cast<int>(handle_), F_UNLCK, offset_, ignored);
}

} // namespace marbete::dbase::detail
