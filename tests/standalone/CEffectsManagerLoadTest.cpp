// A preset load is read and parsed outside the manager's lock: commands to
// other effects go on while it builds.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Cross/PresetSet/PresetBytes.h"
#include "Cross/PresetSet/PresetLoad.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Shared/CEffectsManager.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "support/CommandThread.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// A whole system buffer with one preset (output mode 4), as an upload
// command.
std::vector<uint8_t> OnePresetUpload() {
    std::vector<char> presets;
    AppendLE(presets, uint16_t{1});
    const PresetMap map = testing_presets::MakePresets({{4, 5, 0, 0, {{40, 4}}}});
    PresetUtils::AppendPresetRecord(*map.begin()->second, presets);
    const std::vector<uint8_t> data = testing_presets::ZpsBuilder().Section(4, presets).Done();
    std::vector<uint8_t> cmd;
    AppendLE(cmd, uint32_t{3});
    AppendLE(cmd, Crc32(data.data(), data.size()));
    AppendLE(cmd, static_cast<uint32_t>(data.size()));
    AppendLE(cmd, uint32_t{0});
    AppendRaw(cmd, data.data(), data.size());
    return cmd;
}

constexpr size_t kUploadHeader = 4 * sizeof(uint32_t);

// The output modes of the effect's presets, read as a command thread reads
// them (the loader thread takes the same lock).
std::set<uint32_t> OutputModes(effect_handle_t handle) {
    zelmtest::CommandThreadScope commandThread;
    return ToContext(handle)->pEffect->GetPresetSet()->GetSupportedOutputModes();
}

TEST(CEffectsManagerLoad, OtherEffectsCommandsGoOnWhileALoadBuilds) {
    zplatform::SetLogEcho(false);
    CEffectsManager& manager = CEffectsManager::Instance();
    effect_handle_t first = nullptr, second = nullptr;
    ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 13, &first), 0);
    ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 5, 13, &second), 0);
    std::vector<uint8_t> cmd = OnePresetUpload();
    const size_t dataSize = cmd.size() - kUploadHeader;

    int32_t loadResult = 99;
    std::thread loader;
    {
        // Builds wait for this: the load stops right after it left the lock.
        ZelmLock hold(PresetLoad::BuildMutex());
        loader = std::thread([&] {
            loadResult =
                manager.Command(ToContext(first), SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                                static_cast<uint32_t>(cmd.size()), cmd.data(), nullptr, nullptr);
        });
        // The load holds its bytes from its first step on.
        while (PresetBytes::HeldInProcess() < dataSize)
            std::this_thread::yield();
        // Would wait for ever if the load held the lock while it builds.
        uint32_t enable = 0;
        EXPECT_EQ(
            manager.Command(ToContext(second), EFFECT_CMD_ENABLE, 0, nullptr, nullptr, &enable), 0);
    }
    loader.join();
    EXPECT_EQ(loadResult, 0);
    EXPECT_EQ(OutputModes(second), (std::set<uint32_t>{4}));
    EXPECT_EQ(PresetBytes::HeldInProcess(), 0u);
    manager.EffectRelease(first);
    manager.EffectRelease(second);
}

TEST(CEffectsManagerLoad, AnEffectReCreatedAtTheSameAddressDuringALoadIsNotLoaded) {
    zplatform::SetLogEcho(false);
    CEffectsManager& manager = CEffectsManager::Instance();
    effect_handle_t loading = nullptr;
    ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 13, &loading), 0);
    const std::set<uint32_t> modesBefore = OutputModes(loading);
    std::vector<uint8_t> cmd = OnePresetUpload();
    const size_t dataSize = cmd.size() - kUploadHeader;

    int32_t loadResult = 99;
    std::thread loader;
    std::vector<effect_handle_t> made;
    bool reused = false;
    {
        ZelmLock hold(PresetLoad::BuildMutex());
        loader = std::thread([&] {
            loadResult =
                manager.Command(ToContext(loading), SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                                static_cast<uint32_t>(cmd.size()), cmd.data(), nullptr, nullptr);
        });
        while (PresetBytes::HeldInProcess() < dataSize)
            std::this_thread::yield();
        // Released while its load builds, then effects made until the
        // allocator hands out the released address again.
        const effect_handle_t released = loading;
        ASSERT_EQ(manager.EffectRelease(loading), 0);
        for (int i = 0; i < 64 && !reused; ++i) {
            effect_handle_t h = nullptr;
            ASSERT_EQ(manager.EffectCreate(&kZelmAudioUuid, 0, 13, &h), 0);
            made.push_back(h);
            reused = h == released;
        }
    }
    loader.join();
    for (effect_handle_t h : made)
        if (h != made.back())
            manager.EffectRelease(h);
    if (!reused) {
        manager.EffectRelease(made.back());
        GTEST_SKIP() << "the allocator gave the released address to no later effect";
    }
    // The load belonged to the released effect: the new one is not loaded.
    EXPECT_EQ(loadResult, -1);
    EXPECT_EQ(OutputModes(made.back()), modesBefore);
    EXPECT_EQ(PresetBytes::HeldInProcess(), 0u);
    manager.EffectRelease(made.back());
}

}  // namespace
}  // namespace OrvexFX
