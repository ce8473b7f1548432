// The registry the tuning executors walk, without the effects manager: real
// effects (created through AELI on the primary output, configured and
// enabled as the framework leaves them) in the order they were added, and a
// lock of its own. Handler commands go to the effect's command entry, as
// the framework would send them.
#pragma once

#include <hardware/audio_effect.h>
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "EffectConfig.h"
#include "FuzzFiles.h"
#include "FuzzTempFolder.h"
#include "Shared/NetworkManager/IEffectRegistry.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"

extern "C" audio_effect_library_t AELI;

namespace zelmfuzz {

class StubRegistry : public OrvexFX::IEffectRegistry {
  public:
    StubRegistry() = default;
    ~StubRegistry() override {
        for (OrvexFX::ZelmContext* context : m_vContexts)
            AELI.release_effect(OrvexFX::ToHandle(context));
    }
    StubRegistry(const StubRegistry&) = delete;
    StubRegistry& operator=(const StubRegistry&) = delete;

    // Creates an effect of that implementation as the framework opens one:
    // configured for 48 kHz stereo 16-bit, on the speaker, in the normal
    // audio mode, enabled; false when the library refuses it.
    bool Add(const effect_uuid_t& uuid, int32_t session) {
        effect_handle_t handle = nullptr;
        const int32_t io = OrvexFX::GetDefaultPrimaryIoHandle(OrvexFX::GetPlatformLevel());
        if (AELI.create_effect(&uuid, session, io, &handle) != 0 || handle == nullptr)
            return false;
        effect_config_t config = Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO);
        Command(handle, EFFECT_CMD_INIT, 0, nullptr);
        Command(handle, EFFECT_CMD_SET_CONFIG, sizeof(config), &config);
        uint32_t device = AUDIO_DEVICE_OUT_SPEAKER;
        uint32_t mode = AUDIO_MODE_NORMAL;
        Command(handle, EFFECT_CMD_SET_DEVICE, sizeof(device), &device);
        Command(handle, EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode);
        Command(handle, EFFECT_CMD_ENABLE, 0, nullptr);
        m_vContexts.push_back(OrvexFX::ToContext(handle));
        return true;
    }
    // Every effect loads that preset file (a device path), as the preset
    // file command loads it.
    void LoadPresets(const std::string& devicePath) {
        std::vector<uint8_t> load = OrvexFX::CZACommandMultipleString({devicePath}).ToBuffer();
        CommandAll(OrvexFX::SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                   static_cast<uint32_t>(load.size()), load.data());
    }
    // A command to every effect, as the framework sends it; the statuses
    // are not looked at.
    void CommandAll(uint32_t code, uint32_t size, void* data) {
        for (OrvexFX::ZelmContext* context : m_vContexts)
            Command(OrvexFX::ToHandle(context), code, size, data);
    }

    bool TryLock() override { return m_mutex.try_lock(); }
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }
    void ForEachEffect(const std::function<bool(OrvexFX::ZelmContext*)>& visit) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (OrvexFX::ZelmContext* context : m_vContexts)
            if (!visit(context))
                break;
    }
    void WithLatestUsedEffect(const std::function<void(OrvexFX::ZelmContext*)>& use) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        use(m_vContexts.empty() ? nullptr : m_vContexts.back());
    }
    int32_t HandlerCommand(OrvexFX::ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                           void* pCmdData) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return Command(OrvexFX::ToHandle(pContext), cmdCode, cmdSize, pCmdData);
    }
    void CommandAllHandlers(uint32_t cmdCode) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        CommandAll(cmdCode, 0, nullptr);
    }

  private:
    static int32_t Command(effect_handle_t handle, uint32_t code, uint32_t size, void* data) {
        int32_t reply = 0;  // a status reply, which the commands sent here give
        uint32_t replySize = sizeof(reply);
        const int32_t status = (*handle)->command(handle, code, size, data, &replySize, &reply);
        return status != 0 ? status : reply;
    }

    std::recursive_mutex m_mutex;
    std::vector<OrvexFX::ZelmContext*> m_vContexts;
};

// Copies the demo presets (ZELM_FUZZ_PRESET_FILE, given by the build) to
// that device path below the host root.
inline void PlacePresets(const std::string& hostRoot, const std::string& devicePath) {
    const std::string path = hostRoot + devicePath;
    std::string bytes;
    if (!ReadWholeFile(ZELM_FUZZ_PRESET_FILE, bytes) ||
        !MakeFolders(path.substr(0, path.find_last_of('/'))) || !WriteWholeFile(path, bytes)) {
        perror(path.c_str());
        abort();
    }
}

}  // namespace zelmfuzz
