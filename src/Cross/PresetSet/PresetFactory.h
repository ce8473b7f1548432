// Factories through which presets, sets and handles are made, so readers and
// sets can be given other implementations.
#pragma once

#include <memory>
#include <string>

#include "Cross/PresetSet/IPresetSet.h"

namespace OrvexFX {

// Declares the interfaces through which presets, handles and sets are created, each with its
// standard implementation. Results come back as shared pointers, mostly to interface types, so a
// caller need not know the concrete class. A set is given a handle factory by its caller, which is
// how the kind of handle it gives out can be replaced.
class IPresetFactory {
  public:
    virtual ~IPresetFactory() = default;
    virtual std::shared_ptr<IPreset> Create(uint32_t om, uint32_t sm, uint32_t subtypeMask,
                                            const std::string& name, const std::string& remarks,
                                            uint16_t flags, uint8_t priority, bool isUser) = 0;
};

class PresetFactory : public IPresetFactory {
  public:
    std::shared_ptr<IPreset> Create(uint32_t om, uint32_t sm, uint32_t subtypeMask,
                                    const std::string& name, const std::string& remarks,
                                    uint16_t flags, uint8_t priority, bool isUser) override;
};

// Makes a handle directly from the system and user presets of one pair; supportedMask gives the
// tags the handle can have enabled.
class IPresetHandleFactory {
  public:
    virtual ~IPresetHandleFactory() = default;
    virtual std::shared_ptr<IPresetHandle> Create(uint32_t om, uint32_t sm,
                                                  SubtypeMasks supportedMask,
                                                  const ConstPresetSet& systemPresets,
                                                  const MutablePresetSet& userPresets) = 0;
};

// Forward declarations are enough here, since the two types appear only inside shared_ptr in a
// signature.
class MergedPairList;
class PresetHandle;

// The overload that takes a list is not part of IPresetHandleFactory, so a caller needs this type
// to reach it; it is virtual, so a derived factory can still replace it.
class PresetHandleFactory : public IPresetHandleFactory {
  public:
    std::shared_ptr<IPresetHandle> Create(uint32_t om, uint32_t sm, SubtypeMasks supportedMask,
                                          const ConstPresetSet& systemPresets,
                                          const MutablePresetSet& userPresets) override;
    // A handle over a pair's list that other handles share.
    virtual std::shared_ptr<PresetHandle> Create(std::shared_ptr<MergedPairList> list,
                                                 SubtypeMasks supportedMask);
};

class IPresetSetFactory {
  public:
    virtual ~IPresetSetFactory() = default;
    virtual std::shared_ptr<IPresetSet> Create(
        const PresetMap& systemPresets, const PresetMap& userPresets,
        const std::shared_ptr<IPresetHandleFactory>& handleFactory) = 0;
};

class PresetSetFactory : public IPresetSetFactory {
  public:
    std::shared_ptr<IPresetSet> Create(
        const PresetMap& systemPresets, const PresetMap& userPresets,
        const std::shared_ptr<IPresetHandleFactory>& handleFactory) override;
};

}  // namespace OrvexFX
