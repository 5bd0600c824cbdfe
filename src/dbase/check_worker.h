#pragma once
// A thread of the whole-index check's own, kept from one part of the check to the next: it sums
// the records while the calling thread walks the index. A thread started for every part would
// cost, over a check of a million records, more than a part takes.

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace marbete::dbase::detail {

class CheckWorker {
public:
    CheckWorker() : thread_([this] { run(); }) {}
    ~CheckWorker() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    CheckWorker(const CheckWorker&) = delete;
    CheckWorker& operator=(const CheckWorker&) = delete;

    // Runs `job` on the worker; the future gives its result or rethrows what it threw. One job
    // at a time: the caller waits for each before giving the next.
    std::future<bool> start(std::function<bool()> job) {
        std::packaged_task<bool()> task(std::move(job));
        std::future<bool> done = task.get_future();
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            task_ = std::move(task);
            pending_ = true;
        }
        wake_.notify_all();
        return done;
    }

private:
    void run() {
        for (;;) {
            std::packaged_task<bool()> task;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                wake_.wait(hold, [this] { return pending_ || stopping_; });
                if (!pending_) {
                    return;
                }
                task = std::move(task_);
                pending_ = false;
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::packaged_task<bool()> task_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: started once the rest is ready
};

} // namespace marbete::dbase::detail
