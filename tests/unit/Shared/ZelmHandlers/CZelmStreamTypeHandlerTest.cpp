// The stream-type effects and their handler: one shared detector, its
// reports as processing-state messages on the client pipe, and the detector
// stopped with the last effect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgBase.h"
#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"
#include "Shared/ZelmHandlers/ZelmStreamType/CZelmStreamTypeHandler.h"
#include "support/CommandThread.h"
#include "support/FreshProcess.h"
#include "support/TempDir.h"

namespace OrvexFX {
namespace {

// The processing flags of the process-state frames that arrive within a
// few seconds, until `want` of them came.
std::vector<bool> ReadStates(int fd, size_t want) {
    CFrameReader reader;
    std::vector<bool> states;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (states.size() < want && std::chrono::steady_clock::now() < until) {
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n > 0)
            reader.Feed(buf, static_cast<size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        CFrameReader::Frame f;
        while (reader.Next(f)) {
            if (f.messageId == 1 && f.text.size() == 4)
                states.push_back(f.text[3] != 0);
        }
    }
    return states;
}

struct StreamEffect {
    StreamEffect() { context.pEffect = &effect; }
    static const effect_descriptor_t& descriptor() {
        static effect_descriptor_t d = [] {
            effect_descriptor_t init{};
            init.uuid = kZelmStreamTypeUuid;
            return init;
        }();
        return d;
    }
    void ProcessBlock() {
        int16_t in[2 * 64] = {}, out[2 * 64] = {};
        audio_buffer_t bin{64, {in}}, bout{64, {out}};
        effect.Process(&context, &bin, &bout);
    }
    ZelmStreamTypeEffect effect{&descriptor(), 0, 13, nullptr, nullptr};
    ZelmContext context{nullptr, nullptr};
};

// In a process of its own: the client pipe and the tick thread are
// process-wide.
TEST(StreamTypeHandler, OneDetectorReportsThroughTheHandlerUntilTheLastEffectGoes) {
    zelmtest::RunInFreshProcess([] {
        zelmtest::CommandThreadScope commandThread;
        zelmtest::TempDir dir;
        const std::string fifo = dir.Path() + "/pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(CIpcManager::Instance().Open(fifo));

        CIniFile conf;
        auto handler = std::make_unique<CZelmStreamTypeHandler>(conf);
        auto a = std::make_unique<StreamEffect>();
        auto b = std::make_unique<StreamEffect>();
        handler->CreateEffect(&a->context, &kZelmStreamTypeUuid, 0, 13, nullptr);
        handler->CreateEffect(&b->context, &kZelmStreamTypeUuid, 0, 13, nullptr);
        const std::shared_ptr<CProcessTimerState> detector = a->effect.GetProcessTimerState();
        ASSERT_NE(detector, nullptr);
        EXPECT_EQ(b->effect.GetProcessTimerState(), detector);
        // A handle already registered: refused, nothing changes.
        handler->CreateEffect(&b->context, &kZelmStreamTypeUuid, 0, 13, nullptr);
        EXPECT_EQ(handler->GetEffects().size(), 2u);
        EXPECT_EQ(b->effect.GetProcessTimerState(), detector);

        // The first block of either effect starts the shared detector; more
        // blocks (of both) report nothing more.
        b->ProcessBlock();
        EXPECT_EQ(ReadStates(reader, 1), std::vector<bool>{true});
        for (int i = 0; i < 50; ++i) {
            a->ProcessBlock();
            b->ProcessBlock();
        }
        EXPECT_TRUE(detector->IsProcessing());

        // A release that leaves an effect keeps the detector running.
        handler->ReleaseEffect(&a->context);
        a.reset();
        b->ProcessBlock();
        EXPECT_TRUE(detector->IsProcessing());
        // The last one: the detector is stopped before the effect goes, and
        // the application hears "not processing" once.
        handler->ReleaseEffect(&b->context);
        b.reset();
        EXPECT_EQ(ReadStates(reader, 1), std::vector<bool>{false});
        EXPECT_EQ(detector.use_count(), 1);

        // A new first effect gets a new detector, reporting as before.
        auto c = std::make_unique<StreamEffect>();
        handler->CreateEffect(&c->context, &kZelmStreamTypeUuid, 0, 13, nullptr);
        EXPECT_NE(c->effect.GetProcessTimerState(), detector);
        c->ProcessBlock();
        EXPECT_EQ(ReadStates(reader, 1), std::vector<bool>{true});
        handler->ReleaseEffect(&c->context);
        EXPECT_EQ(ReadStates(reader, 1), std::vector<bool>{false});
        CIpcManager::Instance().Close();
        close(reader);
    });
}

}  // namespace
}  // namespace OrvexFX
