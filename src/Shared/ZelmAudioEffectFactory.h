// The four effect types the library offers: one builder each, asked in order.
#pragma once

#include <hardware/audio_effect.h>

#include <memory>
#include <vector>

#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"

namespace OrvexFX {

class CIniFile;
class COrvexFXManager;

extern const char* const kZelmAudioVersion;  // "1.545.0.0"
// Stamped by the build (compile-time values).
extern const char* const kZelmBuildDate;
extern const char* const kZelmBuildTime;
// The load-time banner, "OrvexFX_ZelmAudioEffect Version: %s %s %s" of the
// version, the build time and the build date, written when compiled.
extern const char kZelmBanner[];

// Answers for exactly one effect type; the descriptor passed to the constructor fixes which.
class ZelmEffectBuilder {
  public:
    // Keeps the pointer, not a copy, so the descriptor must outlive the builder; the derived
    // builders pass constants that live as long as the library.
    explicit ZelmEffectBuilder(const effect_descriptor_t* pDescriptor)
        : m_pDescriptor(pDescriptor) {}
    // The factory destroys its builders through base pointers, which needs a virtual destructor.
    virtual ~ZelmEffectBuilder() = default;
    // Returns null, with *pHandle untouched, when uuid is not the descriptor's; the factory takes
    // null as a sign to ask the next builder.
    virtual ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                                      effect_handle_t* pHandle,
                                      const struct effect_interface_s* pInterface,
                                      CIniFile* pConfFile, COrvexFXManager* pEngineManager) = 0;
    // The plain descriptor: its name has no version or build stamp, which EffectGetDescriptor adds
    // to the caller's copy only.
    const effect_descriptor_t* GetDescriptor() const { return m_pDescriptor; }

  protected:
    const effect_descriptor_t* m_pDescriptor;
};

class ZelmStreamTypeBuilder : public ZelmEffectBuilder {
  public:
    ZelmStreamTypeBuilder();
    ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                              effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                              CIniFile* pConfFile, COrvexFXManager* pEngineManager) override;
};

class ZelmAudioBuilder : public ZelmEffectBuilder {
  public:
    ZelmAudioBuilder();
    ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                              effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                              CIniFile* pConfFile, COrvexFXManager* pEngineManager) override;
};

class ZelmVoiceBuilder : public ZelmEffectBuilder {
  public:
    ZelmVoiceBuilder();
    ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                              effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                              CIniFile* pConfFile, COrvexFXManager* pEngineManager) override;
};

class ZelmVoiceProxyBuilder : public ZelmEffectBuilder {
  public:
    ZelmVoiceProxyBuilder();
    ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                              effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                              CIniFile* pConfFile, COrvexFXManager* pEngineManager) override;
};

class ZelmAudioEffectFactory {
  public:
    // The shared factory. The constructor is public too, and a separate instance would have its
    // own builders over the same descriptors.
    static ZelmAudioEffectFactory& Instance();
    ZelmAudioEffectFactory();

    ZelmContext* EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                              effect_handle_t* pHandle, const struct effect_interface_s* pInterface,
                              CIniFile* pConfFile, COrvexFXManager* pEngineManager);
    // Destroys the effect of a handle EffectCreate made and frees the handle
    // (both are one allocation); null is ignored.
    static void DeleteContext(ZelmContext* pContext) noexcept;
    // The descriptor of an implementation uuid, its name carrying the version
    // and build stamp; -1 for an unknown uuid.
    int32_t EffectGetDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* pDescriptor);

  private:
    // The builders are members (no allocation of their own), asked in this
    // order.
    ZelmStreamTypeBuilder m_streamTypeBuilder;
    ZelmAudioBuilder m_audioBuilder;
    ZelmVoiceBuilder m_voiceBuilder;
    ZelmVoiceProxyBuilder m_voiceProxyBuilder;
    ZelmEffectBuilder* const m_builders[4];
};

}  // namespace OrvexFX
