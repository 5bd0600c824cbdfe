// Record locks on Windows: the system's byte-range locks (LockFileEx) on the table's handle, one
// byte at the dialect's offset, exclusive, asked for again until the patience runs out.

#include "dbase/storage/record_lock.h"

#include "core/error.h"
#include "dbase/storage/win32/system_text.h"

#include <chrono>
#include <thread>

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kDBaseLockBase = 1'000'000'000;
constexpr std::uint64_t kFoxProLockBase = 0x7FFFFFFE;
// Other programs hold a record lock while they write it, or while their user edits it: wait
// long enough for the first, not for the second.
constexpr auto kPatience = std::chrono::seconds(3);
constexpr auto kRetryEvery = std::chrono::milliseconds(2);

HANDLE handleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool lock(FileHandle handle, std::uint64_t offset, DWORD& error) {
    OVERLAPPED where = win32::at(offset);
    if (::LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &where)) {
        return true;
    }
    error = ::GetLastError();
    return false;
}

} // namespace

std::uint64_t RecordLock::lockOffset(Dialect dialect, std::uint32_t recordNumber) {
    if (dialect == Dialect::FoxPro2 || dialect == Dialect::VisualFoxPro) {
        return kFoxProLockBase - recordNumber;
    }
    return kDBaseLockBase + recordNumber;
}

RecordLock::RecordLock(const MappedFile& file, Dialect dialect, std::uint32_t recordNumber,
                       const std::string& fileName)
    : handle_(file.handle()), offset_(lockOffset(dialect, recordNumber)) {
    auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    DWORD error = 0;
    while (!lock(handle_, offset_, error)) {
        // Held by another: ERROR_LOCK_VIOLATION (ERROR_IO_PENDING would be an overlapped handle,
        // which ours is not).
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            throw EDBEngineError("Table " + fileName +
                                 ": cannot lock it: " + win32::systemText(error) + ".");
        }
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
    OVERLAPPED where = win32::at(offset_);
    ::UnlockFileEx(handleOf(handle_), 0, 1, 0, &where);
}

} // namespace marbete::dbase::detail
