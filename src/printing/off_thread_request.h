#pragma once
// Requests to the print server run on a thread of their own, so that the user-interface thread
// never waits on the server: it goes on handling repaints, keys and clicks in a local event loop
// until the answer comes or the time allowed for it has passed. A request given up on runs on to
// its end unobserved; it learns that it was given up on through the signal it is handed
// (give_up_signal.h), whose action runs on the waiting thread as it gives up, and its answer is
// dropped.
//
// A thread rather than non-blocking HTTP: libcups offers its requests (the destinations, the
// printer's attributes, creating a job, sending and finishing its document) only as blocking
// calls, and they run unchanged on a thread with a connection of its own. Everything a request
// uses must outlive it, since a request given up on may outlive its caller.

#include "printing/give_up_signal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace marbete {

template <class Answer>
using OffThreadRequest = std::function<Answer(GiveUpSignal& givenUp)>;

namespace detail {

// What the waiting thread and the request's thread share; whichever ends last frees it.
template <class Answer> struct RequestState {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer;
    std::exception_ptr failure;
    bool done = false;
    GiveUpSignal givenUp;
    QEventLoop* waiting = nullptr; // the caller's loop while it runs
};

} // namespace detail

// The request's answer, or nothing when `limit` passed first. A failure the request raises is
// raised here.
template <class Answer>
std::optional<Answer> awaitOffThread(OffThreadRequest<Answer> request,
                                     std::chrono::milliseconds limit) {
    using State = detail::RequestState<Answer>;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto state = std::make_shared<State>();
    // While the application ends there is no event loop to run; the caller then simply waits.
    const bool withEvents = QCoreApplication::instance() != nullptr &&
                            !QCoreApplication::closingDown() &&
                            QCoreApplication::instance()->thread() == QThread::currentThread();
    std::optional<QEventLoop> loop;
    if (withEvents) {
        loop.emplace();
        state->waiting = &*loop;
    }

    std::thread([state, request = std::move(request)] {
        std::optional<Answer> answer;
        std::exception_ptr failure;
        try {
            answer = request(state->givenUp);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        state->answer = std::move(answer);
        state->failure = failure;
        state->done = true;
        if (state->waiting != nullptr) {
            QMetaObject::invokeMethod(state->waiting, &QEventLoop::quit, Qt::QueuedConnection);
        }
        state->answered.notify_all();
    }).detach();

    if (loop) {
        QTimer limitTimer;
        limitTimer.setSingleShot(true);
        QObject::connect(&limitTimer, &QTimer::timeout, &*loop, &QEventLoop::quit);
        limitTimer.start(limit);
        bool done = false;
        {
            std::lock_guard lock(state->mutex);
            done = state->done;
        }
        if (!done) {
            loop->exec();
        }
        std::lock_guard lock(state->mutex);
        state->waiting = nullptr;
    }
    // Also where the application ended the loop early: the rest of the time without events.
    std::unique_lock lock(state->mutex);
    state->answered.wait_until(lock, deadline, [&] { return state->done; });
    if (!state->done) {
        // Under the lock, so that an answer arriving now is either taken above or dropped with
        // its request's give-up action run: a job the operator is told failed never stays.
        state->givenUp.giveUp();
        return std::nullopt;
    }
    if (state->failure) {
        std::rethrow_exception(state->failure);
    }
    return std::move(state->answer);
}

} // namespace marbete
