// An effect's activity tracker on the shared tick thread: process calls
// counted by the audio path make IsProcessActive true and tell the effect's
// listeners once; silence turns it off again, and the next block starts it
// anew (the tracker keeps its start flag in the audio path's word).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "support/CommandThread.h"
#include "unit/Shared/ZelmEffects/FakeFacade.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// The transitions of one effect as "+" and "-".
class Transitions : public IEffectProcessStatusListener {
  public:
    explicit Transitions(ZelmEffectInterface* pEffect) : m_pEffect(pEffect) {}
    void OnProcessStarted(ZelmEffectInterface* pEffect) override { Add(pEffect, '+'); }
    void OnProcessStopped(ZelmEffectInterface* pEffect) override { Add(pEffect, '-'); }
    std::string Seen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    // A guard against a hang, not a measured time.
    bool AwaitLength(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30), [&] { return m_seen.size() >= n; });
    }

  private:
    void Add(ZelmEffectInterface* pEffect, char c) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen += pEffect == m_pEffect ? c : '?';
        m_cond.notify_all();
    }
    ZelmEffectInterface* const m_pEffect;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_seen;
};

TEST(ProcessActivity, CountedCallsStartTheEffectAndSilenceStopsIt) {
    zelmtest::CommandThreadScope commandThread;
    zplatform::SetLogEcho(false);
    CIniFile conf;
    testing_effects::FakeEngineEffect effect(0, 13, &conf);
    // One block of the default layout (16-bit stereo) through Process.
    std::vector<int16_t> in(2 * 64), out(2 * 64);
    const auto block = [&] {
        audio_buffer_t bin{64, {in.data()}};
        audio_buffer_t bout{64, {out.data()}};
        effect.Process(nullptr, &bin, &bout);
    };
    Transitions seen(&effect);
    effect.AddProcessStatusListener(&seen);
    EXPECT_FALSE(effect.IsProcessActive());

    // Blocks for longer than a period: one start, no stop meanwhile.
    std::thread audio([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (std::chrono::steady_clock::now() < until) {
            block();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(seen.AwaitLength(1));
    EXPECT_TRUE(effect.IsProcessActive());
    audio.join();
    EXPECT_EQ(seen.Seen().substr(0, 1), "+");
    ASSERT_TRUE(seen.AwaitLength(2));
    EXPECT_EQ(seen.Seen(), "+-");
    EXPECT_FALSE(effect.IsProcessActive());

    // A listener removed hears nothing more.
    effect.RemoveProcessStatusListener(&seen);
    Transitions later(&effect);
    effect.AddProcessStatusListener(&later);
    block();
    EXPECT_TRUE(later.AwaitLength(1));
    effect.RemoveProcessStatusListener(&later);
    EXPECT_EQ(seen.Seen(), "+-");
}

}  // namespace
}  // namespace OrvexFX
