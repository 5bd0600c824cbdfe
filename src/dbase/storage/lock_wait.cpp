/*
 * Polls for a lock, sleeping between attempts, until it is taken, fails or the time runs out, and
 * words the refusal for a table in exclusive use.
 */
#include "dbase/storage/lock_wait.h"

#include <chrono>
#include <thread>

namespace marbete::dbase::detail {
namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(2);

} // namespace

void waitForLock(const std::function<ByteLockAttempt(std::string& reason)>& attempt,
                 const std::string& heldMessage, const std::string& failedPrefix,
                 std::chrono::milliseconds patience) {
    // Steady clock: setting the system's time neither cuts nor stretches the wait.
    const auto giveUpAt = std::chrono::steady_clock::now() + patience;
    std::string reason;
    while (true) {
        switch (attempt(reason)) {
        case ByteLockAttempt::Taken:
            return;
        case ByteLockAttempt::Failed:
            throw EDBEngineError(failedPrefix + reason + ".");
        case ByteLockAttempt::HeldByAnother:
            break;
        }
        // Looked at only after an attempt, so a patience of 0 still tries once, and a sleep that
        // runs past the deadline is followed by one last try.
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            throw LockRefused(heldMessage);
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
}

std::string exclusiveUseMessage(const std::string& tableFileName) {
    return "Table " + tableFileName +
           " is in use by another program exclusively (for itself alone); nothing was read or "
           "written. Try again once that program has closed it.";
}

} // namespace marbete::dbase::detail
