// Session activity: the detector's transitions on a clock the test drives
// (its tick called directly, no timer thread), then the shared tick thread
// with short periods: reports, stop before release, many effects on one
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/IPC/IProcessStatusCallback.h"
#include "Shared/ZelmTimer/ZelmTimer.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using Clock = ZelmTimer::Clock;
using std::chrono::milliseconds;
constexpr auto kIdle = Clock::time_point::max();

// Records transitions as "+" and "-"; a waiter can wait for a count.
class Recorder : public IProcessStatusCallback {
  public:
    void ProcessStarted() override { Add('+'); }
    void ProcessStopped() override { Add('-'); }
    std::string Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strEvents;
    }
    // Generous: a guard against a hang, not a measured time.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30),
                               [&] { return m_strEvents.size() >= n; });
    }

  private:
    void Add(char c) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strEvents += c;
        m_cond.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_strEvents;
};

// The detector with no timer: the test is the tick thread and its clock.
TEST(CProcessTimerState, TransitionsOnATestClock) {
    zplatform::SetLogEcho(false);
    Recorder rec;
    CProcessTimerState detector(&rec, 100, nullptr);
    const Clock::time_point t0{};
    auto at = [&](int ms) { return t0 + milliseconds(ms); };

    EXPECT_EQ(detector.OnTick(at(0)), kIdle);  // nothing processed: nothing due
    detector.OnProcess();
    EXPECT_EQ(detector.OnTick(at(1)), at(101));  // the start, on the first pass
    EXPECT_EQ(rec.Events(), "+");
    EXPECT_TRUE(detector.IsProcessing());
    EXPECT_EQ(detector.OnTick(at(50)), at(101));  // early pass: not due

    // Continuous processing: one start, no stop.
    int now = 101;
    for (int period = 0; period < 20; ++period, now += 100) {
        for (int block = 0; block < 5; ++block)
            detector.OnProcess();
        EXPECT_EQ(detector.OnTick(at(now)), at(now + 100));
    }
    EXPECT_EQ(rec.Events(), "+");

    // Silence: the first due pass that sees no new call reports the stop.
    EXPECT_EQ(detector.OnTick(at(now)), kIdle);
    EXPECT_EQ(rec.Events(), "+-");
    EXPECT_FALSE(detector.IsProcessing());
    EXPECT_EQ(detector.OnTick(at(now + 500)), kIdle);  // stays stopped

    // A block after the stop is a new start.
    detector.OnProcess();
    detector.OnProcess();
    detector.OnTick(at(now + 600));
    EXPECT_EQ(rec.Events(), "+-+");
}

// The shared tick thread: a start is reported promptly after the first
// block (the wake-up, not a period), a stop once the blocks stop.
TEST(ZelmTimer, ReportsStartAndStopOnTheTickThread) {
    zplatform::SetLogEcho(false);
    auto timer = std::make_shared<ZelmTimer>();
    ASSERT_TRUE(timer->IsRunning());
    Recorder rec;
    // A long period: the start cannot come from a periodic pass.
    CProcessTimerState slow(&rec, 60000, timer);
    slow.OnProcess();
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.Events(), "+");

    Recorder fast;
    CProcessTimerState quick(&fast, 5, timer);
    for (int i = 0; i < 3; ++i) {
        quick.OnProcess();
        ASSERT_TRUE(fast.WaitFor(static_cast<size_t>(2 * i + 2)));  // "+-" each time
    }
    EXPECT_EQ(fast.Events(), "+-+-+-");
    EXPECT_EQ(rec.Events(), "+");
}

// Audio threads of many effects, owners that stop their detectors and go
// while the tick thread is busy with them: no call reaches a dead owner
// (ASan/TSan see it), and one thread serves them all.
TEST(ZelmTimer, OwnersStopTheirDetectorsBeforeTheyGo) {
    zplatform::SetLogEcho(false);
    auto timer = std::make_shared<ZelmTimer>();
    std::atomic<bool> run{true};
    std::vector<std::thread> audio;
    for (int t = 0; t < 4; ++t) {
        audio.emplace_back([&, t] {
            for (int round = 0; round < 50 && run.load(); ++round) {
                auto owner = std::make_unique<Recorder>();
                auto detector = std::make_unique<CProcessTimerState>(owner.get(), 1 + t % 2, timer);
                for (int block = 0; block < 200; ++block) {
                    detector->OnProcess();
                    if (block % 50 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(300 * (t + 1)));
                }
                detector->Stop();
                const std::string events = owner->Events();
                owner.reset();  // gone: the detector must not call it again
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                detector.reset();
                EXPECT_TRUE(events.empty() || events[0] == '+') << events;
            }
        });
    }
    for (std::thread& t : audio)
        t.join();
}

// A callback that stops its own detector from the tick thread.
TEST(ZelmTimer, ACallbackMayStopItsOwnDetector) {
    zplatform::SetLogEcho(false);
    auto timer = std::make_shared<ZelmTimer>();
    struct SelfStopping : Recorder {
        CProcessTimerState* m_pDetector = nullptr;
        void ProcessStarted() override {
            m_pDetector->Stop();
            Recorder::ProcessStarted();
        }
    } owner;
    CProcessTimerState detector(&owner, 1, timer);
    owner.m_pDetector = &detector;
    detector.OnProcess();
    ASSERT_TRUE(owner.WaitFor(1));
    detector.OnProcess();
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(owner.Events(), "+");  // stopped: nothing more reported
}

}  // namespace
}  // namespace OrvexFX
