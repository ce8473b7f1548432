// Shared by the adapter's tests: the effect library loaded as the adapter
// loads it, and a Common as the conformance suite builds it.
#pragma once

#include <gtest/gtest.h>

#include "AidlHost.h"
#include "EffectLibraryFixture.h"
#include "LegacyConversion.h"

namespace zelmtest {

inline const audio_effect_library_t* LegacyLibrary() {
    static const audio_effect_library_t* lib = zelmaidl::LoadLegacyLibrary(ZELM_EFFECT_LIBRARY);
    return lib;
}

// The conformance suite's default: session 0, io -1, 48 kHz stereo float,
// 256 frames.
inline zelmaidl::Common DefaultCommon(int64_t frames = 256, int32_t rate = 48000) {
    zelmaidl::Common c;
    c.session = 0;
    c.ioHandle = -1;
    c.input.sampleRate = c.output.sampleRate = rate;
    c.input.channelMask =
        c.output.channelMask = {zelmaidl::ChannelLayout::Kind::LayoutMask, zelmaidl::kLayoutStereo};
    c.input.format = c.output.format = zelmaidl::FormatDescription::Float();
    c.input.frameCount = c.output.frameCount = frames;
    return c;
}

inline zelmaidl::Uuid MainUuid() {
    return zelmaidl::FromLegacy(kAudioUuid);
}

}  // namespace zelmtest
