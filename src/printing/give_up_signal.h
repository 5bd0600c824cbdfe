#pragma once
// How a request to the print server learns that its caller stopped waiting for it. It reads as a
// flag, checked between the request's steps; and since a request can be stuck inside one
// blocking call when its caller gives up, the request may also leave an action with it, which
// runs at once on the thread that gives up. A job that may print later by surprise is cancelled
// that way, without waiting for the stuck call to return.
//
// The action runs once at most: when the caller gives up, or at once on the request's own thread
// if it registers after that. It runs while the signal's lock is held, so it must be short, must
// not throw, and must not call back into the signal; once clearOnGiveUp() has returned it will
// not run.

#include <atomic>
#include <functional>
#include <mutex>

namespace marbete {

class GiveUpSignal {
public:
    GiveUpSignal() = default;
    GiveUpSignal(const GiveUpSignal&) = delete;
    GiveUpSignal& operator=(const GiveUpSignal&) = delete;

    // Whether the caller has given up.
    explicit operator bool() const { return givenUp_.load(); }

    // The caller's side: sets the flag, then runs the action left with the signal, if any. Only
    // the first call does anything.
    void giveUp();

    // The request's side. Replaces any action left before.
    void onGiveUp(std::function<void()> action);
    void clearOnGiveUp();

private:
    std::atomic<bool> givenUp_{false};
    std::mutex mutex_;
    std::function<void()> action_;
};

} // namespace marbete
