#include "printing/give_up_signal.h"

namespace marbete {

void GiveUpSignal::giveUp() {
    std::lock_guard lock(mutex_);
    if (givenUp_.exchange(true)) {
        return;
    }
    // The flag first: the request may be between two steps and stop at the next check.
    const std::function<void()> action = std::move(action_);
    action_ = nullptr;
    if (action) {
        action();
    }
}

void GiveUpSignal::onGiveUp(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    if (!givenUp_) {
        action_ = std::move(action);
    } else if (action) {
        action(); // giveUp() has run, and left no action behind
    }
}

void GiveUpSignal::clearOnGiveUp() {
    std::lock_guard lock(mutex_);
    action_ = nullptr;
}

} // namespace marbete
