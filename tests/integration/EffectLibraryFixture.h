// Loads the built effect library the way the audio server does and offers
// small helpers to drive it through the effect ABI only.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hardware/audio_effect.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/FreshProcess.h"
#include "../support/TempDir.h"
#include "zplatform/HostControl.h"

namespace zelmtest {

inline effect_uuid_t Uuid(uint32_t a, uint16_t b, uint16_t c, uint16_t d,
                          std::initializer_list<uint8_t> node) {
    effect_uuid_t u{a, b, c, d, {}};
    size_t i = 0;
    for (uint8_t n : node)
        u.node[i++] = n;
    return u;
}

inline const effect_uuid_t kTypeUuid =
    Uuid(0x3f9b2c71, 0x6d4e, 0x4a58, 0x9c21, {0x7e, 0x5a, 0x0b, 0x8d, 0x4f, 0x62});
inline const effect_uuid_t kStreamTypeUuid =
    Uuid(0xd8a4f1c6, 0x2e7b, 0x4c93, 0x8f15, {0x3b, 0x6e, 0x9a, 0x0c, 0x7d, 0x24});
inline const effect_uuid_t kAudioUuid =
    Uuid(0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7});
inline const effect_uuid_t kVoiceUuid =
    Uuid(0xe2c6a9f4, 0x71b8, 0x4d35, 0x9e0a, {0x4d, 0x8f, 0x3b, 0x6c, 0x1e, 0x59});
inline const effect_uuid_t kVoiceProxyUuid =
    Uuid(0x9a1d7e3b, 0x5f26, 0x4b84, 0xb7c9, {0x0e, 0x4a, 0x2f, 0x6d, 0x8b, 0x13});
inline const effect_uuid_t kNullUuid =
    Uuid(0xec7178ec, 0xe5e1, 0x4432, 0xa3f4, {0x46, 0x57, 0xe6, 0x79, 0x52, 0x10});

class EffectLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_handle = dlopen(ZELM_EFFECT_LIBRARY, RTLD_NOW);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_lib = static_cast<audio_effect_library_t*>(dlsym(m_handle, "AELI"));
        ASSERT_NE(m_lib, nullptr);
    }
    void TearDown() override {
        for (effect_handle_t h : m_effects)
            m_lib->release_effect(h);
        // The library stays loaded: its statics die at process exit, as in
        // the audio server. Only the host root of this test goes.
        if (m_root.Ok() && zplatform::GetHostRoot() == m_root.Path())
            zplatform::SetHostRoot("");
    }

    effect_handle_t Create(int32_t session = 0, int32_t io = 13,
                           const effect_uuid_t& uuid = kAudioUuid) {
        effect_handle_t h = nullptr;
        EXPECT_EQ(m_lib->create_effect(&uuid, session, io, &h), 0);
        if (h != nullptr)
            m_effects.push_back(h);
        return h;
    }
    void Release(effect_handle_t h) {
        m_lib->release_effect(h);
        m_effects.erase(std::remove(m_effects.begin(), m_effects.end(), h), m_effects.end());
    }
    static int32_t Cmd(effect_handle_t h, uint32_t code, uint32_t size = 0, void* data = nullptr,
                       uint32_t* replySize = nullptr, void* reply = nullptr) {
        return (*h)->command(h, code, size, data, replySize, reply);
    }
    // A command through the interface table of a live (or earlier) effect,
    // aimed at another handle, possibly null.
    static int32_t CmdTo(const effect_interface_s* itfe, effect_handle_t target, uint32_t code) {
        return itfe->command(target, code, 0, nullptr, nullptr, nullptr);
    }
    // A status command the way the framework sends it: reply size 4.
    static int32_t StatusCmd(effect_handle_t h, uint32_t code, uint32_t size, void* data,
                             int32_t* status) {
        uint32_t replySize = sizeof(int32_t);
        return Cmd(h, code, size, data, &replySize, status);
    }
    // The payload of SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE for one preset
    // file: a tagged string list (tag 10, count 1; tag 9, length, the path).
    static std::vector<uint8_t> LoadPresetsPayload(const std::string& path) {
        const uint8_t head[6] = {10, 1, 0, 0, 0, 9};
        const uint32_t length = static_cast<uint32_t>(path.size());
        std::vector<uint8_t> load(sizeof(head) + sizeof(length) + path.size());
        std::memcpy(load.data(), head, sizeof(head));
        std::memcpy(load.data() + sizeof(head), &length, sizeof(length));
        std::memcpy(load.data() + sizeof(head) + sizeof(length), path.data(), path.size());
        return load;
    }
    static effect_config_t MakeConfig(uint8_t format, uint32_t inChannels, uint32_t outChannels,
                                      uint8_t outAccess, uint8_t inFormat = 0) {
        effect_config_t c{};
        c.inputCfg.samplingRate = 48000;
        c.inputCfg.channels = inChannels;
        c.inputCfg.format = inFormat != 0 ? inFormat : format;
        c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
        c.inputCfg.mask = EFFECT_CONFIG_ALL;
        c.outputCfg = c.inputCfg;
        c.outputCfg.channels = outChannels;
        c.outputCfg.format = format;
        c.outputCfg.accessMode = outAccess;
        return c;
    }
    static int32_t SetConfig(effect_handle_t h, effect_config_t config) {
        int32_t status = 99;
        uint32_t replySize = sizeof(status);
        return Cmd(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config, &replySize, &status);
    }

    // Runs `body` in a process of its own (one that has not loaded the
    // library yet), with this fixture's cleanup.
    void InFreshProcess(const std::function<void()>& body) {
        RunInFreshProcess(body, [this] {
            EffectLibraryTest::TearDown();
            m_root.Remove();
        });
    }
    // Puts a configuration file under a fresh host root before the library
    // is loaded, and waits until the logger has read it.
    void LoadWithConfig(const std::string& confText) {
        ASSERT_TRUE(m_root.Ok());
        ASSERT_TRUE(m_root.Write("vendor/etc/zelm_conf.ini", confText));
        zplatform::SetHostRoot(m_root.Path());
        EffectLibraryTest::SetUp();
    }
    // True once a debug line of the manager shows up (the logger's
    // configuration loads on a thread of its own).
    bool WaitForDebugLog() {
        for (int i = 0; i < 500; ++i) {
            zplatform::StartLogCapture();
            effect_handle_t h = nullptr;
            m_lib->create_effect(&kAudioUuid, 0, 13, &h);
            m_lib->release_effect(h);
            for (const auto& line : zplatform::StopLogCapture())
                if (line.text.rfind("CEffectsManager::EffectCreate", 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool HasLine(const std::vector<zplatform::LogLine>& lines, const std::string& text) {
        for (const auto& line : lines)
            if (line.text == text)
                return true;
        return false;
    }
    static bool HasLineStarting(const std::vector<zplatform::LogLine>& lines,
                                const std::string& prefix) {
        for (const auto& line : lines)
            if (line.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    TempDir m_root{"zelm_it"};  // the host root of LoadWithConfig
    void* m_handle = nullptr;
    audio_effect_library_t* m_lib = nullptr;
    std::vector<effect_handle_t> m_effects;
};

// Tests that run with the library loaded with debug logging on the module
// tag: each in a process of its own, where the library is loaded first.
class DebugLogEffectTest : public EffectLibraryTest {
  protected:
    void SetUp() override {}
    void WithDebugLog(const std::function<void()>& body) {
        InFreshProcess([&] {
            LoadWithConfig("[OrvexLogTag]\nORVEX_LOG_FXModule=1\n");
            ASSERT_TRUE(WaitForDebugLog());
            body();
        });
    }
};

}  // namespace zelmtest
