/*
 * Builds the standard presets, handles and sets behind the factory interfaces. A user preset and a
 * system preset differ only in the class made here; both get a link-law serializer of their own. A
 * handle comes either with a merged list built for it alone or over a list that other handles
 * share.
 */
#include "Cross/PresetSet/PresetFactory.h"

#include "Cross/PresetSet/LinkLaws.h"
#include "Cross/PresetSet/Preset.h"
#include "Cross/PresetSet/PresetHandle.h"
#include "Cross/PresetSet/PresetSet.h"

namespace OrvexFX {

std::shared_ptr<IPreset> PresetFactory::Create(uint32_t om, uint32_t sm, uint32_t subtypeMask,
                                               const std::string& name, const std::string& remarks,
                                               uint16_t flags, uint8_t priority, bool isUser) {
    auto serializer = std::make_shared<CLinkLawEntrySerializer>();
    // The class decides how chunk 1 is stored: UserPreset puts the reset entry in front of it,
    // Preset does not.
    if (isUser) {
        return std::make_shared<UserPreset>(om, sm, subtypeMask, name, remarks, flags, priority,
                                            serializer);
    }
    return std::make_shared<Preset>(om, sm, subtypeMask, name, remarks, flags, priority,
                                    serializer);
}

std::shared_ptr<IPresetHandle> PresetHandleFactory::Create(uint32_t om, uint32_t sm,
                                                           SubtypeMasks supportedMask,
                                                           const ConstPresetSet& systemPresets,
                                                           const MutablePresetSet& userPresets) {
    // The handle builds its own MergedPairList from these presets, so no other handle shares its
    // merging.
    return std::make_shared<PresetHandle>(om, sm, supportedMask, systemPresets, userPresets,
                                          std::make_shared<CLinkLawEntrySerializer>(),
                                          std::make_shared<LinkLaws>());
}

std::shared_ptr<PresetHandle> PresetHandleFactory::Create(std::shared_ptr<MergedPairList> list,
                                                          SubtypeMasks supportedMask) {
    // No link laws are passed, so the handle falls back on those it holds as a member.
    return std::make_shared<PresetHandle>(std::move(list), supportedMask);
}

std::shared_ptr<IPresetSet> PresetSetFactory::Create(
    const PresetMap& systemPresets, const PresetMap& userPresets,
    const std::shared_ptr<IPresetHandleFactory>& handleFactory) {
    // The set also receives a PresetFactory, through which it can make presets itself.
    return std::make_shared<PresetSet>(systemPresets, userPresets, handleFactory,
                                       std::make_shared<PresetFactory>());
}

}  // namespace OrvexFX
