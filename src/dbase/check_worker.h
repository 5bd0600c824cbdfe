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

    // A job given to the worker. Its result comes from result(), which rethrows what the job
    // threw; until then it runs, and it is waited for when the Job goes, even by an exception:
    // a job uses what its caller holds.
    class Job {
    public:
        explicit Job(std::future<bool> done) : done_(std::move(done)) {}
        Job(Job&&) = default;
        Job& operator=(Job&&) = delete;
        ~Job() {
            if (done_.valid()) {
                done_.wait();
            }
        }
        bool result() { return done_.get(); }

    private:
        std::future<bool> done_;
    };

    // Runs `job` on the worker. One job at a time: the caller takes each one's result before
    // giving the next.
    Job start(std::function<bool()> job) {
        std::packaged_task<bool()> task(std::move(job));
        Job started(task.get_future());
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            task_ = std::move(task);
            pending_ = true;
        }
        wake_.notify_all();
        return started;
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
