#include "Shared/ZelmAudioEffectFactory.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "Log/OrvexLog.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"
#include "Shared/ZelmEffects/ZelmVoiceEffect.h"
#include "Shared/ZelmEffects/ZelmVoiceProxyEffect.h"

#ifndef ZELM_BUILD_DATE
// A build may define the stamps itself; otherwise they give the time this one source file was
// compiled, which can be older than the rest of the library.
#define ZELM_BUILD_DATE __DATE__
#endif
#ifndef ZELM_BUILD_TIME
#define ZELM_BUILD_TIME __TIME__
#endif

namespace OrvexFX {

#define ZELM_AUDIO_VERSION "1.545.0.0"

const char* const kZelmAudioVersion = ZELM_AUDIO_VERSION;
const char* const kZelmBuildDate = ZELM_BUILD_DATE;
const char* const kZelmBuildTime = ZELM_BUILD_TIME;
const char kZelmBanner[] =
    "OrvexFX_ZelmAudioEffect Version: " ZELM_AUDIO_VERSION " " ZELM_BUILD_TIME " " ZELM_BUILD_DATE;

namespace {

#define ZELM_IMPLEMENTOR "Orvex Audio ltd."

// Constants of the library image: nothing to compute at load.
constexpr effect_descriptor_t kStreamTypeDescriptor = {
    kZelmEffectTypeUuid, kZelmStreamTypeUuid, EFFECT_CONTROL_API_VERSION, 0x00000000, 50, 10,
    "ZelmAudioFX-A9",    ZELM_IMPLEMENTOR};
constexpr effect_descriptor_t kAudioDescriptor = {
    kZelmEffectTypeUuid,
    kZelmAudioUuid,
    EFFECT_CONTROL_API_VERSION,
    EFFECT_FLAG_TYPE_INSERT | EFFECT_FLAG_INSERT_FIRST | EFFECT_FLAG_DEVICE_IND |
        EFFECT_FLAG_AUDIO_MODE_IND,
    50,
    10,
    "ZelmAudioFX-A9",
    ZELM_IMPLEMENTOR};
constexpr effect_descriptor_t kVoiceDescriptor = {
    kZelmEffectTypeUuid,
    kZelmVoiceUuid,
    EFFECT_CONTROL_API_VERSION,
    EFFECT_FLAG_TYPE_PRE_PROC | EFFECT_FLAG_DEVICE_IND | EFFECT_FLAG_AUDIO_MODE_IND |
        EFFECT_FLAG_AUDIO_SOURCE_IND,
    0,
    0,
    "ZelmVoice3",
    ZELM_IMPLEMENTOR};
constexpr effect_descriptor_t kVoiceProxyDescriptor = {
    kZelmEffectTypeUuid, kZelmVoiceProxyUuid, EFFECT_CONTROL_API_VERSION, 0x00000000, 0, 0,
    "ZelmVoice3Proxy",   ZELM_IMPLEMENTOR};

#undef ZELM_IMPLEMENTOR

// A handle record and its effect share one allocation: the record at its
// start (the handle's address), the effect at this offset after it.
constexpr size_t kEffectOffset = (sizeof(ZelmContext) + alignof(std::max_align_t) - 1) /
                                 alignof(std::max_align_t) * alignof(std::max_align_t);

// The one place that allocates a handle: the record and its effect.
template <typename Effect>
ZelmContext* NewContext(const effect_descriptor_t* pDescriptor, int32_t sessionId, int32_t ioId,
                        effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                        CIniFile* pConfFile, COrvexFXManager* pEngineManager) {
    static_assert(alignof(Effect) <= alignof(std::max_align_t), "the effect needs more alignment");
    void* storage = ::operator new(kEffectOffset + sizeof(Effect));
    auto* context = new (storage) ZelmContext();
    try {
        context->pEffect = new (static_cast<char*>(storage) + kEffectOffset)
            Effect(pDescriptor, sessionId, ioId, pConfFile, pEngineManager);
    } catch (...) {
        context->~ZelmContext();
        ::operator delete(storage);
        throw;
    }
    context->itfe = pInterface;
    context->pAudioPath = context->pEffect->InlineAudioPath();
    *pHandle = ToHandle(context);
    return context;
}

}  // namespace

ZelmStreamTypeBuilder::ZelmStreamTypeBuilder() : ZelmEffectBuilder(&kStreamTypeDescriptor) {}

// A null result means the uuid is another type's, and then *pHandle stays untouched. The first log
// line comes before that test, so a request for the voice uuid logs an EffectCreate line from the
// stream type, audio and voice builders, and only the last adds its creating line.
ZelmContext* ZelmStreamTypeBuilder::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                                 int32_t ioId, effect_handle_t* pHandle,
                                                 const struct effect_interface_s* pInterface,
                                                 CIniFile* pConfFile,
                                                 COrvexFXManager* pEngineManager) {
    ZLOGD("ZelmStreamTypeBuilder::EffectCreate session id %d ioId %d", sessionId, ioId);
    if (!IsSameUuid(uuid, &m_pDescriptor->uuid))
        return nullptr;
    ZLOGD("ZelmStreamTypeBuilder creating effect");
    return NewContext<ZelmStreamTypeEffect>(m_pDescriptor, sessionId, ioId, pHandle, pInterface,
                                            pConfFile, pEngineManager);
}

ZelmAudioBuilder::ZelmAudioBuilder() : ZelmEffectBuilder(&kAudioDescriptor) {}

ZelmContext* ZelmAudioBuilder::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                            int32_t ioId, effect_handle_t* pHandle,
                                            const struct effect_interface_s* pInterface,
                                            CIniFile* pConfFile, COrvexFXManager* pEngineManager) {
    ZLOGD("ZelmAudioBuilder::EffectCreate session id %d ioId %d", sessionId, ioId);
    if (!IsSameUuid(uuid, &m_pDescriptor->uuid))
        return nullptr;
    ZLOGD("ZelmAudioBuilder creating effect");
    return NewContext<ZelmAudioEffect>(m_pDescriptor, sessionId, ioId, pHandle, pInterface,
                                       pConfFile, pEngineManager);
}

ZelmVoiceBuilder::ZelmVoiceBuilder() : ZelmEffectBuilder(&kVoiceDescriptor) {}

ZelmContext* ZelmVoiceBuilder::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                            int32_t ioId, effect_handle_t* pHandle,
                                            const struct effect_interface_s* pInterface,
                                            CIniFile* pConfFile, COrvexFXManager* pEngineManager) {
    ZLOGD("ZelmVoiceBuilder::EffectCreate session id %d ioId %d", sessionId, ioId);
    if (!IsSameUuid(uuid, &m_pDescriptor->uuid))
        return nullptr;
    ZLOGD("ZelmVoiceBuilder creating effect");
    return NewContext<ZelmVoiceEffect>(m_pDescriptor, sessionId, ioId, pHandle, pInterface,
                                       pConfFile, pEngineManager);
}

ZelmVoiceProxyBuilder::ZelmVoiceProxyBuilder() : ZelmEffectBuilder(&kVoiceProxyDescriptor) {}

ZelmContext* ZelmVoiceProxyBuilder::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                                 int32_t ioId, effect_handle_t* pHandle,
                                                 const struct effect_interface_s* pInterface,
                                                 CIniFile* pConfFile,
                                                 COrvexFXManager* pEngineManager) {
    ZLOGD("ZelmVoiceProxyBuilder::EffectCreate session id %d ioId %d", sessionId, ioId);
    if (!IsSameUuid(uuid, &m_pDescriptor->uuid))
        return nullptr;
    ZLOGD("ZelmVoiceProxyBuilder creating effect");
    return NewContext<ZelmVoiceProxyEffect>(m_pDescriptor, sessionId, ioId, pHandle, pInterface,
                                            pConfFile, pEngineManager);
}

// Built on the first call; C++11 makes that initialisation happen once even when threads race
// here.
ZelmAudioEffectFactory& ZelmAudioEffectFactory::Instance() {
    static ZelmAudioEffectFactory instance;
    return instance;
}

ZelmAudioEffectFactory::ZelmAudioEffectFactory()
    : m_builders{&m_streamTypeBuilder, &m_audioBuilder, &m_voiceBuilder, &m_voiceProxyBuilder} {}

ZelmContext* ZelmAudioEffectFactory::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                                  int32_t ioId, effect_handle_t* pHandle,
                                                  const struct effect_interface_s* pInterface,
                                                  CIniFile* pConfFile,
                                                  COrvexFXManager* pEngineManager) {
    ZLOGD("ZelmAudioEffectFactory::EffectCreate %d %d", sessionId, ioId);
    for (ZelmEffectBuilder* builder : m_builders) {
        ZelmContext* context = builder->EffectCreate(uuid, sessionId, ioId, pHandle, pInterface,
                                                     pConfFile, pEngineManager);
        if (context != nullptr)
            return context;
    }
    return nullptr;
}

void ZelmAudioEffectFactory::DeleteContext(ZelmContext* pContext) noexcept {
    if (pContext == nullptr)
        return;
    // The effect's virtual destructor, then the record's; one allocation.
    if (pContext->pEffect != nullptr)
        pContext->pEffect->~ZelmEffectInterface();
    pContext->~ZelmContext();
    ::operator delete(pContext);
}

int32_t ZelmAudioEffectFactory::EffectGetDescriptor(const effect_uuid_t* uuid,
                                                    effect_descriptor_t* pDescriptor) {
    for (ZelmEffectBuilder* builder : m_builders) {
        const effect_descriptor_t* d = builder->GetDescriptor();
        if (!IsSameUuid(uuid, &d->uuid))
            continue;
        ZLOGD("ZelmAudioEffectFactory::EffectGetDescriptor found %s", d->name);
        memcpy(pDescriptor, d, sizeof(*pDescriptor));
        // At most 62 characters plus the terminator.
        char name[2 * EFFECT_STRING_LEN_MAX + 64];
        snprintf(name, sizeof(name), "%s \"%s\" %s %s", d->name, kZelmAudioVersion, kZelmBuildDate,
                 kZelmBuildTime);
        memset(pDescriptor->name, 0, sizeof(pDescriptor->name));
        memcpy(pDescriptor->name, name, std::min<size_t>(strlen(name), EFFECT_STRING_LEN_MAX - 2));
        return 0;
    }
    return -1;
}

}  // namespace OrvexFX
