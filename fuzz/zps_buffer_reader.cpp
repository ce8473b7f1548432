// Preset buffers from outside: parse, build a set, merge every handle and
// write the user side back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "zplatform/HostControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zplatform::SetLogEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    const std::vector<uint8_t> bytes(data, data + size);
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    // The same bytes as a system buffer and as a user buffer.
    if (!reader.ParseBuffer(bytes, false))
        return 0;
    reader.ParseBuffer(bytes, true);
    auto set = reader.Read();
    if (!set)
        return 0;
    for (const auto& pair : set->GetSupportedOmSm()) {
        auto handle = set->RequestPresetHandle(pair.m_nOutputMode, pair.m_nSoundMode);
        if (!handle)
            continue;
        handle->SetSubtypeMask(0xFFFFFFFF);
        handle->SetLinkLawValue(0, 50);
        handle->GetParameters();
        std::vector<uint8_t> chunk;
        handle->GetChunk(ZAAC_LINKLAWS, chunk);
    }
    std::vector<char> user;
    PresetUtils::GetSerializedUserSectionFromPresetSet(set, user);
    return 0;
}
