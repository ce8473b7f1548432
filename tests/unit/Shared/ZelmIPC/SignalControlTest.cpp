// SIGUSR1 and SIGUSR2 in a process of their own: the property commands, the
// server start, the "apodump" default, and the handlers given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/ZelmIPC/AndroidPropertyManager.h"
#include "Shared/ZelmIPC/ZelmIPC.h"
#include "support/FreshProcess.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using namespace std::chrono_literals;

// Gathers each executed command under one lock, so the same index in commands, ids and values
// describes the same command.
class Record : public ICommandsExecute {
  public:
    void Execute(CDataSocket* pData) override {
        std::lock_guard<std::mutex> lock(m);
        // Commands raised by a signal carry no server pointer. The check runs on whichever thread
        // calls Execute.
        EXPECT_EQ(pData->m_pServer, nullptr);
        commands.push_back(pData->m_pData->nCommand);
        ids.push_back(pData->m_pData->nParameterId);
        // The test's commands use one of these two fields each, so the sum records the one in use:
        // sound mode 2 is stored as 2, a parameter of 0.5 as 0.5.
        values.push_back(pData->m_pData->dValue + pData->m_pData->nSoundMode);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return commands.size();
    }
    std::mutex m;
    std::vector<uint32_t> commands;
    std::vector<uint32_t> ids;
    std::vector<double> values;
};

// Polls for roughly ten seconds (2000 sleeps of 5 ms) before giving up. pred is evaluated once
// more after the loop, so it must be repeatable and stay true once it has become true.
template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 2000 && !pred(); ++i)
        std::this_thread::sleep_for(5ms);
    return pred();
}

TEST(SignalControlTest, PropertyLinesFollowTheirRules) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(AndroidPropertyManager::BuildLines("", {}), Lines{"apodump\n"});
    // Each comma-separated item becomes a line of its own, with '=' turned into a space.
    EXPECT_EQ(AndroidPropertyManager::BuildLines("param", {"1000=0.5,1001=1"}),
              (Lines{"param 1000 0.5\n", "param 1001 1\n"}));
    // An action whose property is unset is skipped.
    EXPECT_EQ(AndroidPropertyManager::BuildLines("outputmode,soundmode", {"", "2"}),
              Lines{"soundmode 2\n"});
}

void ExpectHandler(int nSignal, void (*expected)(int)) {
    // A null new action makes sigaction a pure query, so looking at the handler does not change
    // it.
    struct sigaction now {};
    sigaction(nSignal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, expected);
}

// Does nothing; its address differs from SIG_DFL, which lets the test tell a restored handler from
// one merely reset to the default.
void Previous(int) {}

TEST(SignalControlTest, SignalsRunPropertiesAndStartServersThenHandlersAreGivenBack) {
    // Signal handlers belong to the whole process, so this body runs apart from the other tests.
    zelmtest::RunInFreshProcess([] {
        struct sigaction previous {};
        previous.sa_handler = Previous;
        // Both handlers must be in place before RegisterSignals, or there would be nothing of the
        // test's own to give back.
        sigaction(SIGUSR1, &previous, nullptr);
        sigaction(SIGUSR2, &previous, nullptr);

        auto record = std::make_shared<Record>();
        std::atomic<int> starts{0};
        CSignalHooks hooks;
        hooks.pPropertyExecute = record;
        hooks.startServers = [&starts] { ++starts; };
        ASSERT_TRUE(RegisterSignals(hooks));

        // Unset action: a dump of every effect.
        raise(SIGUSR1);
        // Waiting here keeps the first signal from being served with the properties set below.
        ASSERT_TRUE(Eventually([&] { return record->Count() == 1; }));
        // Sound mode from properties; a bad item gives no command.
        zplatform::SetProperty("orvex.action", "soundmode,param");
        zplatform::SetProperty("orvex.soundmode", "2");
        zplatform::SetProperty("orvex.param", "abc=1,1000=0.5");
        kill(getpid(), SIGUSR1);
        // Three in total: one from the first signal, one for the sound mode and one for 1000=0.5;
        // abc=1 adds none.
        ASSERT_TRUE(Eventually([&] { return record->Count() == 3; }));
        {
            std::lock_guard<std::mutex> lock(record->m);
            // The order is that of the action list, soundmode before param, after the command of
            // the first signal.
            EXPECT_EQ(record->commands, (std::vector<uint32_t>{21, 12, 1}));
            EXPECT_DOUBLE_EQ(record->values[1], 2);
            EXPECT_EQ(record->ids[2], 1000u);
            EXPECT_DOUBLE_EQ(record->values[2], 0.5);
        }

        raise(SIGUSR2);
        EXPECT_TRUE(Eventually([&] { return starts.load() == 1; }));

        UnregisterSignals();
        EXPECT_FALSE(AreSignalsRegistered());
        ExpectHandler(SIGUSR1, Previous);
        ExpectHandler(SIGUSR2, Previous);
        // Registered again, as after a reload of the library.
        ASSERT_TRUE(RegisterSignals(hooks));
        raise(SIGUSR2);
        EXPECT_TRUE(Eventually([&] { return starts.load() == 2; }));
        // The hook refers to the local counter, so the signals are released before that counter
        // goes away.
        UnregisterSignals();
    });
}

}  // namespace
}  // namespace OrvexFX
