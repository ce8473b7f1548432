// The configurations the framework gives effects, for targets and seeds.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>

namespace zelmfuzz {

// Input and output alike, the input read and the output in `accessMode`,
// 256-frame buffers.
inline effect_config_t FrameworkConfig(uint32_t rate, uint32_t channels, uint8_t format,
                                       uint8_t accessMode) {
    effect_config_t c{};
    for (buffer_config_t* b : {&c.inputCfg, &c.outputCfg}) {
        b->samplingRate = rate;
        b->channels = channels;
        b->format = format;
        b->accessMode = EFFECT_BUFFER_ACCESS_READ;
        b->mask = EFFECT_CONFIG_ALL;
        b->buffer.frameCount = 256;
    }
    c.outputCfg.accessMode = accessMode;
    return c;
}

// 16-bit PCM written to the output, the framework's usual choice.
inline effect_config_t Pcm16(uint32_t rate, uint32_t channels) {
    return FrameworkConfig(rate, channels, AUDIO_FORMAT_PCM_16_BIT, EFFECT_BUFFER_ACCESS_WRITE);
}

}  // namespace zelmfuzz
