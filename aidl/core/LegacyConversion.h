// Conversions between the adapter's AIDL records and the legacy effect
// interface the library speaks: uuids, descriptors, configurations, channel
// layouts, devices and volumes, as the legacy framework would have sent them.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <vector>

#include "AidlTypes.h"

namespace zelmaidl {

effect_uuid_t ToLegacy(const Uuid& u);
Uuid FromLegacy(const effect_uuid_t& u);

// The AIDL descriptor of a legacy one: ids, flag fields, load, memory,
// name and implementor (read up to their buffers' ends).
Descriptor FromLegacy(const effect_descriptor_t& d);

// The legacy descriptor of an AIDL one, as the framework's conversion makes
// it (control API version 2.0; the bits AIDL does not carry are 0).
effect_descriptor_t ToLegacy(const Descriptor& d);

// Channels of a positional layout; 0 for anything else (index masks, none,
// invalid, an empty mask): the library counts positional bits only.
uint32_t ChannelCount(const ChannelLayout& layout);

// The legacy channel mask of a positional layout: the output bits as they
// are, or for a pre-processing effect's streams the input mask (mono and
// stereo). False when the layout has no legacy form here.
bool ToLegacyChannelMask(const ChannelLayout& layout, bool preProcessing, uint32_t& mask);

// Floats per frame and per block; false when the config is not float PCM in
// a layout the library takes, or its rate or frame count is out of range.
bool BlockFloats(const AudioConfig& c, size_t& floatsPerFrame, size_t& floatsPerBlock);

// The SET_CONFIG record of a Common: float in and out, output written (the
// framework accumulates itself), every field valid. False when a field has
// no legacy form.
bool ToLegacyConfig(const Common& c, bool preProcessing, effect_config_t& out);

// The legacy device bits of one description (AUDIO_DEVICE_NONE when it has
// none) and of a list (their union; inputs keep AUDIO_DEVICE_BIT_IN).
uint32_t ToLegacyDevice(const DeviceDescription& d);
uint32_t ToLegacyDevices(const std::vector<DeviceDescription>& list);

// The description of one legacy device bit (inputs with AUDIO_DEVICE_BIT_IN);
// false for a bit without one.
bool FromLegacyDevice(uint32_t device, DeviceDescription& out);
// A legacy channel mask as the framework's conversion makes it a layout:
// the input masks of mono and stereo, else the positional bits.
ChannelLayout FromLegacyChannelMask(uint32_t mask);

// Volumes on the legacy wire are 8.24 fixed point.
uint32_t ToLegacyVolume(float v);
float FromLegacyVolume(uint32_t v);

}  // namespace zelmaidl
