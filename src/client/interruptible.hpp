// Interruptible run: blocking work (a request with its retries, a polling
// loop, a sleep, a native optimiser call) runs on a worker thread while the
// caller, which keeps the Python interpreter lock, waits in short slices and
// turns a SIGINT that arrives meanwhile into std::runtime_error
// "KeyboardInterrupt" within the interrupt budget of 100 ms.
//
// Design note. The worker is never cancelled by force, so it must own
// everything its job touches: the job is moved into the worker and captures by
// value only (the HttpClient, the request body, copies of settings); a
// reference into the caller's frame would dangle once an interrupted caller
// has returned. The caller shares with the worker only the promise's state, a
// StopToken and the list of warnings the job raised. On an interrupt the
// caller requests a stop, which wakes a sleeping job and runs the stop
// callback that the job registered (for HTTP: shutting down the sockets of
// the request, which ends a blocked connect, read or write). What is left of
// the budget after the slice in which the interrupt was seen is the worker's
// grace to finish and be joined; after it the worker is detached, finishes on
// its own data and its result is discarded.
//
// Warnings that the job raises are held on the worker and raised by the
// caller after the join (see warning.hpp).
//
// The SIGINT handler is process-wide: the first run to start installs it, the
// last one to end restores the previous handler and clears the flag, so one
// SIGINT interrupts every run that is waiting at that time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/warning.hpp"

namespace tarvok::client {

extern "C" void OnSigint(int);

class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard() { Release(); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool Interrupted() noexcept;
    static int UserCount();

private:
    static void Release() noexcept;
};

// Shared between the waiting caller and one worker.
class StopToken {
    struct State;

public:
    StopToken() : state_(std::make_shared<State>()) {}

    bool stop_requested() const noexcept { return state_->stop.load(); }

    // Caller side. Never blocks on the worker: the stop callback runs on a
    // short-lived helper thread, since a job's stop callback may block.
    void RequestStop() const;

    // Worker side: sleeps until the time has passed (true) or a stop is
    // requested (false).
    bool SleepFor(std::chrono::milliseconds duration) const;

    // Worker side: while it lives, a stop request runs `on_stop`. Its
    // destructor waits for a running `on_stop` to return, so whatever
    // `on_stop` refers to may be destroyed right after it.
    class Callback {
    public:
        Callback(const StopToken& token, std::function<void()> on_stop);
        ~Callback();
        Callback(const Callback&) = delete;
        Callback& operator=(const Callback&) = delete;

    private:
        std::shared_ptr<State> state_;
    };

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> stop{false};
        std::function<void()> on_stop;
    };
    std::shared_ptr<State> state_;
};

namespace detail {

// From the start of the slice in which an interrupt is seen to the
// exception: the slice itself, then the worker's grace.
inline constexpr std::chrono::milliseconds kInterruptBudget{100};
inline constexpr std::chrono::milliseconds kWaitSlice{50};
static_assert(kWaitSlice < kInterruptBudget, "an interrupted worker keeps some grace");

template <class Job>
decltype(auto) InvokeJob(Job& job, const StopToken& stop) {
    if constexpr (std::is_invocable_v<Job&, const StopToken&>) {
        return job(stop);
    } else {
        return job();
    }
}

template <class Job>
using JobResult =
    std::decay_t<decltype(InvokeJob(std::declval<Job&>(), std::declval<const StopToken&>()))>;

}  // namespace detail

// Runs `job` (callable with no argument, or with the run's StopToken) on a
// worker thread and returns its result, or rethrows its exception unchanged
// on the caller's thread, or throws std::runtime_error "KeyboardInterrupt".
// The job is taken by rvalue and must own what it touches (see above).
template <class Job>
detail::JobResult<Job> RunInterruptible(Job&& job) {
    static_assert(!std::is_lvalue_reference_v<Job>,
                  "the worker owns its job: pass it as an rvalue, capturing by value");
    using R = detail::JobResult<Job>;
    using Clock = std::chrono::steady_clock;
    InterruptGuard guard;
    StopToken stop;
    auto warnings = std::make_shared<std::vector<PendingWarning>>();
    std::promise<R> promise;
    std::future<R> future = promise.get_future();
    std::thread worker(
        [job = std::move(job), promise = std::move(promise), stop, warnings]() mutable {
            const DeferWarnings defer(*warnings);
            // Ends inside the deferral: a warning of its destructors is held too.
            auto owned = std::move(job);
            try {
                promise.set_value(detail::InvokeJob(owned, stop));
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
    Clock::time_point slice_start = Clock::now();
    while (!InterruptGuard::Interrupted()) {
        slice_start = Clock::now();
        if (future.wait_until(slice_start + detail::kWaitSlice) == std::future_status::ready) break;
    }
    if (future.wait_until(Clock::now()) != std::future_status::ready) {
        stop.RequestStop();
        if (future.wait_until(slice_start + detail::kInterruptBudget) ==
            std::future_status::ready) {
            worker.join();
        } else {
            worker.detach();
        }
        throw std::runtime_error("KeyboardInterrupt");
    }
    worker.join();
    RaiseWarnings(*warnings);
    return future.get();
}

// Between polls: a sleep that Ctrl-C can cut short.
int SleepWithInterrupt(long long milliseconds);

// The native optimisers' form: a job returning the library's status.
template <class Job>
int RunWithInterrupt(Job&& job) {
    return RunInterruptible(std::forward<Job>(job));
}

}  // namespace tarvok::client
