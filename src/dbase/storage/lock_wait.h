#pragma once
// Waiting for a lock that another program holds: every lock the engine takes (a record's, the
// header's, the index's, the table's shared-use mark) is tried again for a short while, then
// given up with a message the operator can act on. Other programs hold a lock while they write,
// or while their user edits a record: the wait covers the first, not the second.

#include "core/error.h"
#include "dbase/storage/byte_lock.h"

#include <chrono>
#include <functional>
#include <string>

namespace marbete::dbase::detail {

// A lock another program kept past the wait. The operator reads it as the engine's error; the
// engine tells it apart from damage (a search that cannot have the index's lock runs in stored
// order, and the index is not taken for damaged).
class LockRefused : public EDBEngineError {
public:
    explicit LockRefused(std::string message)
        : EDBEngineError("EDBEngineError", std::move(message)) {}
};

inline constexpr std::chrono::milliseconds kLockPatience{3000};

// Tries `attempt` until it answers Taken, for up to `patience` (at least once). Throws
// LockRefused with `heldMessage` when another kept the lock all along, and EDBEngineError with
// `failedPrefix` followed by the system's reason and a full stop when the system refused the
// attempt.
void waitForLock(const std::function<ByteLockAttempt(std::string& reason)>& attempt,
                 const std::string& heldMessage, const std::string& failedPrefix,
                 std::chrono::milliseconds patience = kLockPatience);

// What the operator reads when another program kept the table for itself past the wait.
std::string exclusiveUseMessage(const std::string& tableFileName);

} // namespace marbete::dbase::detail
