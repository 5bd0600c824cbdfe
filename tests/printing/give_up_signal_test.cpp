// The signal a print request is handed: a flag its caller raises once, and an action the request
// leaves with it, run by whoever gives up, at the moment of giving up.
#include "printing/give_up_signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace marbete {
namespace {

// The threads an action ran on, one entry per run.
struct Runs {
    std::vector<std::thread::id> threads;
    std::function<void()> action() {
        return [this] { threads.push_back(std::this_thread::get_id()); };
    }
};

TEST(GiveUpSignal, ReadsAsAFlagRaisedOnce) {
    GiveUpSignal signal;
    EXPECT_FALSE(signal);
    signal.giveUp();
    EXPECT_TRUE(signal);
    signal.giveUp();
    EXPECT_TRUE(signal);
}

// The request's thread leaves the action; another thread gives up, twice.
TEST(GiveUpSignal, AnActionLeftBeforeRunsOnceOnTheThreadThatGivesUp) {
    GiveUpSignal signal;
    Runs runs;
    signal.onGiveUp(runs.action());
    EXPECT_TRUE(runs.threads.empty());

    std::thread::id caller;
    std::thread([&] {
        caller = std::this_thread::get_id();
        signal.giveUp();
        signal.giveUp();
    }).join();

    ASSERT_EQ(runs.threads.size(), 1u);
    EXPECT_EQ(runs.threads[0], caller);
}

TEST(GiveUpSignal, AnActionLeftAfterRunsAtOnceOnTheThreadThatLeavesIt) {
    GiveUpSignal signal;
    signal.giveUp();
    Runs runs;
    signal.onGiveUp(runs.action());
    ASSERT_EQ(runs.threads.size(), 1u);
    EXPECT_EQ(runs.threads[0], std::this_thread::get_id());
    signal.giveUp();
    EXPECT_EQ(runs.threads.size(), 1u);
}

TEST(GiveUpSignal, AnActionClearedOrReplacedNeverRuns) {
    GiveUpSignal signal;
    Runs cleared;
    Runs replaced;
    Runs kept;
    signal.onGiveUp(cleared.action());
    signal.clearOnGiveUp();
    signal.onGiveUp(replaced.action());
    signal.onGiveUp(kept.action());
    signal.giveUp();
    EXPECT_TRUE(cleared.threads.empty());
    EXPECT_TRUE(replaced.threads.empty());
    EXPECT_EQ(kept.threads.size(), 1u);
}

} // namespace
} // namespace marbete
