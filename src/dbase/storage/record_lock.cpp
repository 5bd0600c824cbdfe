/*
 * Holds a one-byte lock for the lifetime of an object: the constructor turns dialect and record
 * number into an offset and tries that byte through waitForLock, and the destructor releases the
 * same byte through the same handle.
 */
#include "dbase/storage/record_lock.h"

#include "core/error.h"
#include "dbase/storage/byte_lock.h"
#include "dbase/storage/lock_wait.h"

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kDBaseLockBase = 1'000'000'000;
constexpr std::uint64_t kFoxProLockBase = 0x7FFFFFFE;

} // namespace

std::uint64_t RecordLock::lockOffset(Dialect dialect, std::uint32_t recordNumber) {
    if (dialect == Dialect::FoxPro2 || dialect == Dialect::VisualFoxPro) {
        return kFoxProLockBase - recordNumber;
    }
    // Added in 64 bits: record 7 gives 1 000 000 007, and the largest 32-bit number cannot wrap.
    return kDBaseLockBase + recordNumber;
}

RecordLock::RecordLock(const MappedFile& file, Dialect dialect, std::uint32_t recordNumber,
                       const std::string& fileName, LockKind kind)
    : handle_(file.handle()), offset_(lockOffset(dialect, recordNumber)) {
    const std::string what = recordNumber == kHeader ? std::string("its header")
                                                     : "record " + std::to_string(recordNumber);
    waitForLock([&](std::string& reason) { return tryLockByte(handle_, offset_, reason, kind); },
                "Table " + fileName + ": " + what + " is locked by another user; try again.",
                "Table " + fileName + ": cannot lock it: ");
}

RecordLock::~RecordLock() {
    // Runs only after a constructor that did not throw, so a refused lock is not released here.
    unlockByte(handle_, offset_);
}

} // namespace marbete::dbase::detail
