// The interruptible run: results and errors, SIGINT handling and handler
// restore, and stopping a hanging request cooperatively.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/client_error.hpp"
#include "client/http_client.hpp"
#include "client/interruptible.hpp"
#include "client/warning.hpp"
#include "client_standin.hpp"

namespace tarvok::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TARVOK_CODED_CLIENT_ERROR(TestError);

void (*CurrentHandler())(int) {
    struct sigaction sa {};
    sigaction(SIGINT, nullptr, &sa);
    return sa.sa_handler;
}

std::atomic<int> g_marker_hits{0};
extern "C" void MarkerHandler(int) { g_marker_hits.fetch_add(1); }

// Installs a recognisable handler for the test, and puts the default back.
class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_marker_hits = 0;
        std::signal(SIGINT, &MarkerHandler);
    }
    void TearDown() override {
        EXPECT_EQ(InterruptGuard::UserCount(), 0);
        EXPECT_FALSE(InterruptGuard::Interrupted());
        EXPECT_EQ(CurrentHandler(), &MarkerHandler) << "the previous handler is back";
        std::signal(SIGINT, SIG_DFL);
    }

    // Sends SIGINT to the process after `delay` and records when it did.
    std::thread InterruptAfter(std::chrono::milliseconds delay) {
        return std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            SendSigint();
        });
    }

    void SendSigint() {
        sent_at_.store(Clock::now().time_since_epoch().count());
        kill(getpid(), SIGINT);
    }

    // From the signal to now.
    Clock::duration SinceSigint() const {
        return Clock::now() - Clock::time_point(Clock::duration(sent_at_.load()));
    }

    // Ctrl-C ends the wait within about 100 ms; the margin absorbs a loaded
    // machine and the sanitizers.
    static constexpr auto kInterruptBound = 500ms;

private:
    std::atomic<Clock::rep> sent_at_{0};
};

// A gate that a job waits at until the test opens it; the job holds its own
// share of the state.
class Gate {
public:
    Gate() : future_(promise_.get_future().share()) {}
    void Open() { promise_.set_value(); }
    std::shared_future<void> Waiter() const { return future_; }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_;
};

TEST_F(InterruptTest, AFinishedJobReturnsItsResultAndRestoresTheHandler) {
    const auto [during, body] =
        RunInterruptible([] { return std::make_pair(CurrentHandler(), std::string("body")); });
    EXPECT_EQ(body, "body");
    EXPECT_EQ(during, &OnSigint);
}

TEST_F(InterruptTest, JobErrorsKeepTheirTypeAndText) {
    EXPECT_THROW(RunInterruptible([]() -> int { throw std::invalid_argument("bad value"); }),
                 std::invalid_argument);
    try {
        RunInterruptible([]() -> std::string { throw TestError("service down", 503); });
        FAIL();
    } catch (const TestError& e) {
        EXPECT_STREQ(e.what(), "service down");
        EXPECT_EQ(e.code, 503);
    }
}

TEST_F(InterruptTest, SigintStopsASleepQuickly) {
    auto sender = InterruptAfter(50ms);
    try {
        SleepWithInterrupt(10000);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    EXPECT_LT(SinceSigint(), kInterruptBound);
    sender.join();
    EXPECT_EQ(g_marker_hits.load(), 0) << "the run's own handler took the signal";
}

// The worker's grace comes out of the interrupt budget: a job that ignores
// the stop does not hold the caller back.
TEST_F(InterruptTest, AWorkerThatIgnoresTheStopDoesNotDelayTheInterrupt) {
    Gate gate;
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> job_started = started->get_future();
    std::thread sender([&] {
        job_started.wait();
        SendSigint();
    });
    try {
        RunInterruptible([waiter = gate.Waiter(), started] {
            started->set_value();
            waiter.wait();
            return 0;
        });
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    EXPECT_LT(SinceSigint(), kInterruptBound);
    sender.join();
    gate.Open();
}

TEST_F(InterruptTest, SleepReturnsWhenItsTimeHasPassed) {
    const auto start = Clock::now();
    EXPECT_EQ(SleepWithInterrupt(30), 0);
    EXPECT_GE(Clock::now() - start, 30ms);
}

TEST_F(InterruptTest, OneSigintInterruptsConcurrentRuns) {
    std::atomic<int> interrupted{0};
    auto run = [&interrupted] {
        try {
            SleepWithInterrupt(10000);
        } catch (const std::runtime_error&) {
            interrupted.fetch_add(1);
        }
    };
    std::thread a(run);
    std::thread b(run);
    while (InterruptGuard::UserCount() < 2) std::this_thread::sleep_for(1ms);
    kill(getpid(), SIGINT);
    a.join();
    b.join();
    EXPECT_EQ(interrupted.load(), 2);
}

TEST_F(InterruptTest, ARunStartingWhileTheFlagIsSetIsInterruptedAtOnce) {
    {
        InterruptGuard other_run;
        kill(getpid(), SIGINT);
        while (!InterruptGuard::Interrupted()) std::this_thread::sleep_for(1ms);
        const auto start = Clock::now();
        EXPECT_THROW(SleepWithInterrupt(10000), std::runtime_error);
        EXPECT_LT(Clock::now() - start, kInterruptBound);
    }
}

TEST_F(InterruptTest, AWorkerThatIgnoresTheStopFinishesOnItsOwnData) {
    Gate gate;
    auto finished = std::make_shared<std::promise<int>>();
    std::future<int> sum = finished->get_future();
    auto sender = InterruptAfter(20ms);
    EXPECT_THROW(
        RunInterruptible([waiter = gate.Waiter(), finished, data = std::vector<int>(1000, 7)] {
            waiter.wait();
            int total = 0;
            for (int v : data) total += v;
            finished->set_value(total);
            return total;
        }),
        std::runtime_error);
    sender.join();
    EXPECT_EQ(sum.wait_for(0s), std::future_status::timeout) << "detached, still waiting";
    gate.Open();
    EXPECT_EQ(sum.get(), 7000) << "it ran to the end on the data it owns";
}

// ---- warnings raised on the worker ---------------------------------------------

struct Recorded {
    std::string message;
    std::thread::id thread;
};
std::vector<Recorded> g_recorded;
void RecordOnThisThread(WarningKind, const std::string& message) {
    g_recorded.push_back({message, std::this_thread::get_id()});
}

class WorkerWarnings : public InterruptTest {
protected:
    void SetUp() override {
        InterruptTest::SetUp();
        g_recorded.clear();
        previous_ = SetWarningSink(&RecordOnThisThread);
    }
    void TearDown() override {
        SetWarningSink(previous_);
        InterruptTest::TearDown();
    }
    // The messages the sink got, each checked to have come on this thread.
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const Recorded& r : g_recorded) {
            EXPECT_EQ(r.thread, std::this_thread::get_id()) << r.message;
            m.push_back(r.message);
        }
        return m;
    }

private:
    WarningSink previous_ = nullptr;
};

TEST_F(WorkerWarnings, ReachTheSinkOnTheCallersThreadAfterTheJob) {
    const int r = RunInterruptible([] {
        Warn(WarningKind::Runtime, "first");
        Warn(WarningKind::Deprecation, "second");
        return 5;
    });
    EXPECT_EQ(r, 5);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(WorkerWarnings, ComeBeforeTheJobsError) {
    EXPECT_THROW(RunInterruptible([]() -> int {
                     Warn(WarningKind::Runtime, "before the failure");
                     throw TestError("failed", 500);
                 }),
                 TestError);
    EXPECT_EQ(Messages(), std::vector<std::string>{"before the failure"});
}

TEST_F(WorkerWarnings, OfAnInterruptedRunAreDropped) {
    Gate gate;
    auto sender = InterruptAfter(20ms);
    EXPECT_THROW(RunInterruptible([waiter = gate.Waiter()] {
                     Warn(WarningKind::Runtime, "abandoned");
                     waiter.wait();
                     return 0;
                 }),
                 std::runtime_error);
    sender.join();
    gate.Open();
    EXPECT_TRUE(g_recorded.empty());
}

TEST_F(WorkerWarnings, OutsideARunGoStraightToTheSink) {
    Warn(WarningKind::Runtime, "direct");
    EXPECT_EQ(Messages(), std::vector<std::string>{"direct"});
}

TEST(StopToken, RunsTheRegisteredCallbackAndWakesSleepers) {
    StopToken token;
    std::atomic<int> calls{0};
    {
        StopToken::Callback cb(token, [&calls] { calls.fetch_add(1); });
        std::thread sleeper([token] { EXPECT_FALSE(token.SleepFor(10s)); });
        std::this_thread::sleep_for(10ms);
        token.RequestStop();
        token.RequestStop();
        sleeper.join();
        while (calls.load() == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(token.SleepFor(1s));
}

// The outcome of an HTTP job that outlives its interrupted run: its error
// text and the connections it opened, delivered when the job ends.
struct JobEnd {
    std::string text;
    int connections = 0;
};

// A GET on a worker that reports how it ended; `reached` is set just before
// the request starts.
auto ReportingGet(HttpClient http, std::shared_ptr<std::promise<void>> reached,
                  std::shared_ptr<std::promise<JobEnd>> ended) {
    return [http = std::move(http), reached, ended](const StopToken& stop) mutable {
        http.SetStopToken(stop);
        reached->set_value();
        try {
            return http.GetRequest(
                "/x", [](const char* text) { throw TestError(text, -1); },
                [](int s, const std::string&, const std::string&) { throw TestError("", s); }, "",
                false);
        } catch (const TestError& e) {
            ended->set_value({e.what(), http.connections_opened()});
            throw;
        }
    };
}

// A request that the server never answers: Ctrl-C ends the wait within about
// 100 ms, and the worker closes its connection.
TEST_F(InterruptTest, SigintClosesAHangingRequest) {
    auto& standin = testing::Standin::Get();
    standin.Reset();
    standin.Script(R"([{"path": "/solve", "action": "hang"}])");
    HttpClient http(standin.url("http"), "");
    std::string body = "{\"model\": 1}";
    auto sender = std::thread([this, &standin] {
        while (standin.Requests().Size() == 0) std::this_thread::sleep_for(5ms);
        SendSigint();
    });
    try {
        RunInterruptible(
            [http = std::move(http), body = std::move(body)](const StopToken& stop) mutable {
                http.SetStopToken(stop);
                return http.PostRequest(
                    "/solve", body, "application/json",
                    [](const char* text) { throw TestError(text, -1); },
                    [](int s, const std::string&, const std::string&) { throw TestError("", s); },
                    "", false, false);
            });
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    EXPECT_LT(SinceSigint(), kInterruptBound);
    sender.join();
    // The server sees the connection closed soon after.
    for (int i = 0; i < 200; ++i) {
        auto r = standin.Requests();
        if (r[0].HasMember("hang_closed_after") && !r[0]["hang_closed_after"].IsNull()) break;
        std::this_thread::sleep_for(10ms);
    }
    auto r = standin.Requests();
    ASSERT_EQ(r.Size(), 1u) << "an interrupted request is not sent again";
    ASSERT_TRUE(r[0].HasMember("hang_closed_after"));
    ASSERT_TRUE(r[0]["hang_closed_after"].IsNumber());
    EXPECT_LT(r[0]["hang_closed_after"].GetDouble(), 2.0);
}

// A proxy that never answers: for TLS the client is inside its CONNECT (which
// the HTTP library's own stop cannot reach), for plain HTTP it waits for the
// answer. Either way Ctrl-C cuts the connection and the job ends at once.
class HangingProxy : public InterruptTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HangingProxy, SigintCutsTheConnectionToTheProxy) {
    auto& standin = testing::Standin::Get();
    standin.Reset();
    HttpClient http(standin.url(GetParam()),
                    "127.0.0.1:" + std::to_string(standin.port("hang_proxy")));
    auto reached = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<JobEnd>>();
    std::future<JobEnd> end = ended->get_future();
    auto sender = std::thread([this, &standin] {
        while (standin.ProxyLog().Size() == 0) std::this_thread::sleep_for(5ms);
        SendSigint();
    });
    try {
        RunInterruptible(ReportingGet(std::move(http), reached, ended));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    EXPECT_LT(SinceSigint(), kInterruptBound);
    sender.join();
    ASSERT_EQ(end.wait_for(kInterruptBound), std::future_status::ready) << "the job was cut";
    EXPECT_EQ(end.get().connections, 1) << "and made no further attempt";
    auto log = standin.ProxyLog();
    for (int i = 0; i < 200 && !log[0].HasMember("closed_after"); ++i) {
        std::this_thread::sleep_for(10ms);
        log = standin.ProxyLog();
    }
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_STREQ(log[0]["method"].GetString(),
                 std::string(GetParam()) == "https" ? "CONNECT" : "GET");
    ASSERT_TRUE(log[0].HasMember("closed_after") && log[0]["closed_after"].IsNumber());
    EXPECT_LT(log[0]["closed_after"].GetDouble(), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Table, HangingProxy, ::testing::Values("https", "http"));

// A target whose connects never complete: every attempt would wait for the
// connection timeout and be retried. Ctrl-C cuts the connect in progress and
// no further attempt is made.
TEST_F(InterruptTest, SigintDuringAConnectStopsTheRetries) {
    auto& standin = testing::Standin::Get();
    HttpClient http(standin.url("black_hole"), "");
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> request_started = reached->get_future();
    auto ended = std::make_shared<std::promise<JobEnd>>();
    std::future<JobEnd> end = ended->get_future();
    std::thread sender([&] {
        request_started.wait();
        std::this_thread::sleep_for(50ms);
        SendSigint();
    });
    try {
        RunInterruptible(ReportingGet(std::move(http), reached, ended));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "KeyboardInterrupt");
    }
    EXPECT_LT(SinceSigint(), kInterruptBound);
    sender.join();
    ASSERT_EQ(end.wait_for(kInterruptBound), std::future_status::ready) << "the connect was cut";
    const JobEnd e = end.get();
    EXPECT_EQ(e.text, "Request canceled");
    EXPECT_LE(e.connections, 1);
}

}  // namespace
}  // namespace tarvok::client
