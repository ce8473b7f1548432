// Host stand-in for the platform's audio-effect interface, written from the
// documented record layouts, codes and flags. On a device the platform's own
// header takes its place; nothing here may differ from it on the wire.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "system/audio.h"

#ifdef __cplusplus
extern "C" {
#endif

// Defines the C records, codes and function tables through which an audio host finds an effect
// library and drives its effects. The library's audio_effect_library_t turns a uuid into an
// effect_handle_t; through that handle the host sends command codes with raw payloads such as
// effect_config_t or effect_param_t, and passes audio buffers to process. The assertions at the
// end pin record sizes and many offsets, so a field that moves one of them stops a C++ build.
typedef struct effect_uuid_s {
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHiAndVersion;
    uint16_t clockSeq;
    uint8_t node[6];
} effect_uuid_t;

#define EFFECT_STRING_LEN_MAX 64

// No field is a pointer, so the layout is the same on both widths: two 16-byte uuids and 12 bytes
// of numbers put name at 44, and two 64-byte strings end the record at 172.
typedef struct effect_descriptor_s {
    effect_uuid_t type;
    effect_uuid_t uuid;
    uint32_t apiVersion;
    uint32_t flags;
    uint16_t cpuLoad;
    uint16_t memoryUsage;
    char name[EFFECT_STRING_LEN_MAX];
    char implementor[EFFECT_STRING_LEN_MAX];
} effect_descriptor_t;

// frameCount counts frames, not samples or bytes: 256 stereo frames of 16-bit audio are 512 s16
// values, or 1024 bytes. The union members are views of one pointer, and the configured format
// decides which applies.
typedef struct audio_buffer_s {
    size_t frameCount;
    union {
        void* raw;
        float* f32;
        int32_t* s32;
        int16_t* s16;
        uint8_t* u8;
    };
} audio_buffer_t;

typedef int32_t (*buffer_function_t)(void* cookie, audio_buffer_t* buffer);

typedef struct buffer_provider_s {
    buffer_function_t getBuffer;
    buffer_function_t releaseBuffer;
    void* cookie;
} buffer_provider_t;

typedef struct buffer_config_s {
    audio_buffer_t buffer;
    uint32_t samplingRate;
    uint32_t channels;
    buffer_provider_t bufferProvider;
    uint8_t format;
    uint8_t accessMode;
    // EFFECT_CONFIG_* bits that tell which of the fields above are meant to be applied.
    uint16_t mask;
} buffer_config_t;

typedef struct effect_config_s {
    buffer_config_t inputCfg;
    buffer_config_t outputCfg;
} effect_config_t;

// A header for variable-length data: the parameter takes psize bytes, and the value starts at the
// next 4-byte boundary, so a psize of 5 puts it at data + 8. sizeof covers just the 12 header
// bytes, so an allocation must add the padded parameter and vsize.
typedef struct effect_param_s {
    int32_t status;
    uint32_t psize;
    uint32_t vsize;
    char data[];
} effect_param_t;

struct effect_interface_s;
// A pointer to a pointer: an effect's private context starts with its interface pointer, so a call
// reads (*handle)->process(handle, ...) and the effect casts self back to its context.
typedef struct effect_interface_s** effect_handle_t;

struct effect_interface_s {
    int32_t (*process)(effect_handle_t self, audio_buffer_t* inBuffer, audio_buffer_t* outBuffer);
    // replySize goes both ways: on entry the capacity of pReplyData, on return the bytes written.
    int32_t (*command)(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize, void* pCmdData,
                       uint32_t* replySize, void* pReplyData);
    int32_t (*get_descriptor)(effect_handle_t self, effect_descriptor_t* pDescriptor);
    int32_t (*process_reverse)(effect_handle_t self, audio_buffer_t* inBuffer,
                               audio_buffer_t* outBuffer);
};

// The order of the fields is binary interface, since the host reads this record straight from the
// loaded library.
typedef struct audio_effect_library_s {
    uint32_t tag;
    uint32_t version;
    const char* name;
    const char* implementor;
    int32_t (*create_effect)(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                             effect_handle_t* pHandle);
    int32_t (*release_effect)(effect_handle_t handle);
    int32_t (*get_descriptor)(const effect_uuid_t* uuid, effect_descriptor_t* pDescriptor);
} audio_effect_library_t;

// Packs four characters with 'A' in the top byte, giving 0x41454C54.
#define AUDIO_EFFECT_LIBRARY_TAG ((('A') << 24) | (('E') << 16) | (('L') << 8) | ('T'))
// The exported variable must carry this name, because the loader looks it up by the string form
// below; the two must stay equal.
#define AUDIO_EFFECT_LIBRARY_INFO_SYM AELI
#define AUDIO_EFFECT_LIBRARY_INFO_SYM_AS_STR "AELI"

// Major goes in the upper 16 bits and minor in the lower, so (3, 0) gives 0x30000.
#define EFFECT_MAKE_API_VERSION(M, m) (((M) << 16) | ((m)&0xFFFF))
#define EFFECT_API_VERSION_MAJOR(v) ((v) >> 16)
#define EFFECT_API_VERSION_MINOR(v) ((v)&0xFFFF)
#define EFFECT_LIBRARY_API_VERSION EFFECT_MAKE_API_VERSION(3, 0)
#define EFFECT_CONTROL_API_VERSION EFFECT_MAKE_API_VERSION(2, 0)

// Effect flags.
#define EFFECT_FLAG_TYPE_SHIFT 0
// The type is a three-bit number, not a set of bits: PRE_PROC (3) contains the bits of AUXILIARY
// and REPLACE, so mask first and then compare for equality.
#define EFFECT_FLAG_TYPE_MASK 0x7u
#define EFFECT_FLAG_TYPE_INSERT 0x0u
#define EFFECT_FLAG_TYPE_AUXILIARY 0x1u
#define EFFECT_FLAG_TYPE_REPLACE 0x2u
#define EFFECT_FLAG_TYPE_PRE_PROC 0x3u
#define EFFECT_FLAG_TYPE_POST_PROC 0x4u
#define EFFECT_FLAG_INSERT_MASK 0x38u
#define EFFECT_FLAG_INSERT_ANY 0x0u
#define EFFECT_FLAG_INSERT_FIRST 0x8u
#define EFFECT_FLAG_INSERT_LAST 0x10u
#define EFFECT_FLAG_INSERT_EXCLUSIVE 0x18u
// MONITOR (0xC0) equals CTRL | IND, so testing the CTRL bit alone also matches a monitoring
// effect.
#define EFFECT_FLAG_VOLUME_MASK 0x1C0u
#define EFFECT_FLAG_VOLUME_CTRL 0x40u
#define EFFECT_FLAG_VOLUME_IND 0x80u
#define EFFECT_FLAG_VOLUME_MONITOR 0xC0u
#define EFFECT_FLAG_DEVICE_MASK 0xE00u
#define EFFECT_FLAG_DEVICE_IND 0x200u
#define EFFECT_FLAG_INPUT_MASK 0x3000u
#define EFFECT_FLAG_INPUT_DIRECT 0x1000u
#define EFFECT_FLAG_INPUT_PROVIDER 0x2000u
#define EFFECT_FLAG_INPUT_BOTH 0x3000u
#define EFFECT_FLAG_OUTPUT_MASK 0xC000u
#define EFFECT_FLAG_OUTPUT_DIRECT 0x4000u
#define EFFECT_FLAG_OUTPUT_PROVIDER 0x8000u
#define EFFECT_FLAG_OUTPUT_BOTH 0xC000u
#define EFFECT_FLAG_HW_ACC_MASK 0x30000u
#define EFFECT_FLAG_HW_ACC_SIMPLE 0x10000u
#define EFFECT_FLAG_HW_ACC_TUNNEL 0x20000u
#define EFFECT_FLAG_AUDIO_MODE_MASK 0xC0000u
#define EFFECT_FLAG_AUDIO_MODE_IND 0x40000u
#define EFFECT_FLAG_AUDIO_SOURCE_MASK 0x300000u
#define EFFECT_FLAG_AUDIO_SOURCE_IND 0x100000u
#define EFFECT_FLAG_OFFLOAD_MASK 0x400000u
#define EFFECT_FLAG_OFFLOAD_SUPPORTED 0x400000u
#define EFFECT_FLAG_NO_PROCESS_MASK 0x800000u
#define EFFECT_FLAG_NO_PROCESS 0x800000u

// Buffer access modes and configuration mask bits.
enum effect_buffer_access_e {
    EFFECT_BUFFER_ACCESS_WRITE = 0,
    EFFECT_BUFFER_ACCESS_READ = 1,
    // The effect adds its result to what the output buffer already holds instead of overwriting
    // it.
    EFFECT_BUFFER_ACCESS_ACCUMULATE = 2,
};
#define EFFECT_CONFIG_BUFFER 0x0001
#define EFFECT_CONFIG_SMP_RATE 0x0002
#define EFFECT_CONFIG_CHANNELS 0x0004
#define EFFECT_CONFIG_FORMAT 0x0008
#define EFFECT_CONFIG_ACC_MODE 0x0010
// The OR of the five bits above: 1 + 2 + 4 + 8 + 16 = 31.
#define EFFECT_CONFIG_ALL 0x001F

enum effect_command_e {
    EFFECT_CMD_INIT = 0,
    EFFECT_CMD_SET_CONFIG = 1,
    EFFECT_CMD_RESET = 2,
    EFFECT_CMD_ENABLE = 3,
    EFFECT_CMD_DISABLE = 4,
    EFFECT_CMD_SET_PARAM = 5,
    EFFECT_CMD_SET_PARAM_DEFERRED = 6,
    EFFECT_CMD_SET_PARAM_COMMIT = 7,
    EFFECT_CMD_GET_PARAM = 8,
    EFFECT_CMD_SET_DEVICE = 9,
    EFFECT_CMD_SET_VOLUME = 10,
    EFFECT_CMD_SET_AUDIO_MODE = 11,
    EFFECT_CMD_SET_CONFIG_REVERSE = 12,
    EFFECT_CMD_SET_INPUT_DEVICE = 13,
    EFFECT_CMD_GET_CONFIG = 14,
    EFFECT_CMD_GET_CONFIG_REVERSE = 15,
    EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS = 16,
    EFFECT_CMD_GET_FEATURE_CONFIG = 17,
    EFFECT_CMD_SET_FEATURE_CONFIG = 18,
    EFFECT_CMD_SET_AUDIO_SOURCE = 19,
    EFFECT_CMD_OFFLOAD = 20,
    EFFECT_CMD_DUMP = 21,
    // Codes private to an effect start here, clear of the standard range.
    EFFECT_CMD_FIRST_PROPRIETARY = 0x10000,
};

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
// Layouts must match the platform's byte for byte on both pointer widths.
#define ZP_PTR_ILP32 (sizeof(void*) == 4)
// Takes the expected size for 32-bit and 64-bit pointers and checks the one that fits the current
// build, so each build verifies a single column.
#define ZP_SIZE(t, ilp32, lp64) static_assert(sizeof(t) == (ZP_PTR_ILP32 ? (ilp32) : (lp64)), #t)
#define ZP_OFF(t, f, ilp32, lp64) \
    static_assert(offsetof(t, f) == (ZP_PTR_ILP32 ? (ilp32) : (lp64)), #t "." #f)
ZP_SIZE(effect_uuid_t, 16, 16);
ZP_OFF(effect_uuid_t, node, 10, 10);
ZP_SIZE(effect_descriptor_t, 172, 172);
ZP_OFF(effect_descriptor_t, uuid, 16, 16);
ZP_OFF(effect_descriptor_t, apiVersion, 32, 32);
ZP_OFF(effect_descriptor_t, flags, 36, 36);
ZP_OFF(effect_descriptor_t, cpuLoad, 40, 40);
ZP_OFF(effect_descriptor_t, memoryUsage, 42, 42);
ZP_OFF(effect_descriptor_t, name, 44, 44);
ZP_OFF(effect_descriptor_t, implementor, 108, 108);
ZP_SIZE(audio_buffer_t, 8, 16);
ZP_OFF(audio_buffer_t, raw, 4, 8);
ZP_SIZE(buffer_provider_t, 12, 24);
// On 64-bit the fields end at 52, and the 8-byte alignment of the pointers pads the record to 56.
ZP_SIZE(buffer_config_t, 32, 56);
ZP_OFF(buffer_config_t, samplingRate, 8, 16);
ZP_OFF(buffer_config_t, channels, 12, 20);
ZP_OFF(buffer_config_t, bufferProvider, 16, 24);
ZP_OFF(buffer_config_t, format, 28, 48);
ZP_OFF(buffer_config_t, accessMode, 29, 49);
ZP_OFF(buffer_config_t, mask, 30, 50);
ZP_SIZE(effect_config_t, 64, 112);
ZP_OFF(effect_config_t, outputCfg, 32, 56);
ZP_SIZE(effect_param_t, 12, 12);
// On 64-bit, two 4-byte numbers and five 8-byte pointers make 48.
ZP_SIZE(audio_effect_library_t, 28, 56 - 8);
ZP_OFF(audio_effect_library_t, implementor, 12, 16);
ZP_OFF(audio_effect_library_t, create_effect, 16, 24);
ZP_OFF(audio_effect_library_t, release_effect, 20, 32);
ZP_OFF(audio_effect_library_t, get_descriptor, 24, 40);
#undef ZP_SIZE
#undef ZP_OFF
#undef ZP_PTR_ILP32
#endif  // __cplusplus
