#include "client/interruptible.hpp"

#include <csignal>

namespace tarvok::client {

namespace {

std::mutex g_guard_mutex;
int g_users = 0;
void (*g_saved_handler)(int) = SIG_ERR;
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the SIGINT handler needs a lock-free flag");

}  // namespace

extern "C" void OnSigint(int) { g_interrupted.store(true); }

InterruptGuard::InterruptGuard() {
    std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (g_users++ == 0) g_saved_handler = std::signal(SIGINT, &OnSigint);
}

void InterruptGuard::Release() noexcept {
    std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (--g_users == 0) {
        g_interrupted.store(false);
        if (g_saved_handler != SIG_ERR) std::signal(SIGINT, g_saved_handler);
        g_saved_handler = SIG_ERR;
    }
}

bool InterruptGuard::Interrupted() noexcept { return g_interrupted.load(); }

int InterruptGuard::UserCount() {
    std::lock_guard<std::mutex> lock(g_guard_mutex);
    return g_users;
}

void StopToken::RequestStop() const {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stop.exchange(true)) return;
    }
    state_->wake.notify_all();
    auto run = [state = state_] {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->on_stop) state->on_stop();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run();
    }
}

bool StopToken::SleepFor(std::chrono::milliseconds duration) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return !state_->wake.wait_for(lock, duration, [this] { return state_->stop.load(); });
}

StopToken::Callback::Callback(const StopToken& token, std::function<void()> on_stop)
    : state_(token.state_) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->on_stop = std::move(on_stop);
}

StopToken::Callback::~Callback() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->on_stop = nullptr;
}

int SleepWithInterrupt(long long milliseconds) {
    return RunInterruptible([milliseconds](const StopToken& stop) {
        stop.SleepFor(std::chrono::milliseconds(milliseconds));
        return 0;
    });
}

}  // namespace tarvok::client
