// The uuids of the four effect types: the type uuid all four descriptors
// share, and one implementation uuid per type. Whoever must tell the effect
// types apart (the factory, the handlers, the tuning executor) reads
// them here.
#pragma once

#include <hardware/audio_effect.h>
#include <string.h>

namespace OrvexFX {

inline constexpr effect_uuid_t kZelmEffectTypeUuid = {
    0x3f9b2c71, 0x6d4e, 0x4a58, 0x9c21, {0x7e, 0x5a, 0x0b, 0x8d, 0x4f, 0x62}};
inline constexpr effect_uuid_t kZelmStreamTypeUuid = {
    0xd8a4f1c6, 0x2e7b, 0x4c93, 0x8f15, {0x3b, 0x6e, 0x9a, 0x0c, 0x7d, 0x24}};
inline constexpr effect_uuid_t kZelmAudioUuid = {
    0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7}};
inline constexpr effect_uuid_t kZelmVoiceUuid = {
    0xe2c6a9f4, 0x71b8, 0x4d35, 0x9e0a, {0x4d, 0x8f, 0x3b, 0x6c, 0x1e, 0x59}};
inline constexpr effect_uuid_t kZelmVoiceProxyUuid = {
    0x9a1d7e3b, 0x5f26, 0x4b84, 0xb7c9, {0x0e, 0x4a, 0x2f, 0x6d, 0x8b, 0x13}};

// Byte for byte, as the framework compares uuids.
inline bool IsSameUuid(const effect_uuid_t* a, const effect_uuid_t* b) {
    return memcmp(a, b, sizeof(effect_uuid_t)) == 0;
}

}  // namespace OrvexFX
