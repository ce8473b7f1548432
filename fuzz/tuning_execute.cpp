// Tuning commands from outside, carried out: the executor of the TCP
// servers and of the property road (CCommandsExecute), driven with what the
// parser makes of the input, against a registry of real effects
// (StubRegistry.h) whose set the input chooses.
//
// Input format in TuningExecuteInput.h. There is no server on either road: replies are built and
// not sent.
#include <hardware/audio_effect.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FuzzLog.h"
#include "FuzzTempFolder.h"
#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "Shared/ZelmIPC/AndroidPropertyManager.h"
#include "StubRegistry.h"
#include "TuningExamples.h"
#include "TuningExecuteInput.h"
#include "zplatform/HostControl.h"

namespace {

using namespace OrvexFX;

const effect_uuid_t* const kEffects[] = {&kZelmAudioUuid, &kZelmVoiceUuid, &kZelmVoiceProxyUuid,
                                         &kZelmStreamTypeUuid};

void PlacePresets() {
    zelmfuzz::PlacePresets(zelmfuzz::TempFolder(), zelmfuzz::kExamplePresetPath);
}

void RunStream(CCommandsExecute& execute, const uint8_t* data, size_t size) {
    CCommandsParser parser;
    CCommandData client(std::string(reinterpret_cast<const char*>(data), size));
    // As the server does: one command at a time until none is complete.
    while (true) {
        CDataSocket command;
        command.m_pData = parser.Parse(client);
        if (!command.m_pData)
            break;
        execute.Execute(&command);
    }
}

// The pieces of text between the separators (one more than there are).
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(separator, at), text.size());
        pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

void RunProperties(const std::shared_ptr<CCommandsExecute>& execute, const uint8_t* data,
                   size_t size) {
    const std::vector<std::string> lines =
        Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    // The property names as the manager derives them from the actions.
    std::vector<std::string> names;
    for (const std::string& action : Split(lines[0], ','))
        names.push_back("orvex." + action);
    zplatform::SetProperty("orvex.action", lines[0]);
    for (size_t i = 0; i < names.size(); ++i)
        zplatform::SetProperty(names[i], i + 1 < lines.size() ? lines[i + 1] : "");
    AndroidPropertyManager(execute).Parse();
    zplatform::SetProperty("orvex.action", "");
    for (const std::string& name : names)
        zplatform::SetProperty(name, "");
}

}  // namespace

ZELM_FUZZ_TEMP_FOLDER_AT_LEVEL("zelm-fuzz-tuning", "33")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    PlacePresets();
    zelmfuzz::QuietProcessLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || zelmfuzz::LeavesTempFolder(data, size))
        return 0;
    const uint8_t choice = data[0];
    {
        zelmfuzz::StubRegistry registry;
        for (int i = 0; i < 4; ++i)
            if (((choice & zelmfuzz::kEffectMask) >> i) & 1u)
                registry.Add(*kEffects[i], i);  // the main effect as the global one
        if ((choice & zelmfuzz::kEffectsLoadPresets) != 0)
            registry.LoadPresets(zelmfuzz::kExamplePresetPath);
        auto execute = std::make_shared<CCommandsExecute>(
            nullptr, registry,
            std::vector<effect_uuid_t>{kZelmVoiceProxyUuid, kZelmVoiceUuid, kZelmAudioUuid});
        if ((choice & zelmfuzz::kPropertyRoad) != 0)
            RunProperties(execute, data + 1, size - 1);
        else
            RunStream(*execute, data + 1, size - 1);
    }
    const bool fileOutput = zelmfuzz::NamesFileOutput(data, size);
    zelmfuzz::ResetLogger(OrvexLog::Instance().Impl(), fileOutput);
    if (fileOutput) {
        // Log files may lie anywhere below the host root.
        zelmfuzz::EmptyTempFolder();
        PlacePresets();
    }
    return 0;
}
