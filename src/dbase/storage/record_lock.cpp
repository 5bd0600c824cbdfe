#include "dbase/storage/record_lock.h"

#include "core/error.h"
#include "dbase/storage/byte_lock.h"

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
    const auto giveUpAt = std::chrono::steady_clock::now() + kPatience;
    std::string reason;
    while (true) {
        switch (tryLockByte(handle_, offset_, reason)) {
        case ByteLockAttempt::Taken:
            return;
        case ByteLockAttempt::Failed:
            throw EDBEngineError("Table " + fileName + ": cannot lock it: " + reason + ".");
        case ByteLockAttempt::HeldByAnother:
            break;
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
    unlockByte(handle_, offset_);
}

} // namespace marbete::dbase::detail
