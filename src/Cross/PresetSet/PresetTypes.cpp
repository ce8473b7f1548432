#include "Cross/PresetSet/PresetTypes.h"

#include "Cross/PresetSet/IPreset.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

SubtypeMasks GetFinalEnabledSubtypeMasks(SubtypeMasks allowed, SubtypeMasks current,
                                         SubtypeMasks disable, SubtypeMasks enable) {
    const SubtypeMasks final = ((current & ~disable) | enable) & allowed;
    if (enable != 0 && (enable & allowed) != enable) {
        ZPLOGD("GetFinalEnabledSubtypeMasks trying to set not-supported tag. Final tag [0x%08x]",
               final);
    }
    ZPLOGD(
        "GetFinalEnabledSubtypeMasks tag disable [0x%08x] tag enable [0x%08x] tag "
        "allowed[0x%08x]. Final tag [0x%08x]",
        disable, enable, allowed, final);
    return final;
}

static OmSmSubtypeMask KeyOf(const IPreset& p) {
    return OmSmSubtypeMask{p.GetOutputMode(), p.GetSoundMode(), p.GetSubtypeMask()};
}

bool PresetKeyLess::operator()(const std::shared_ptr<const IPreset>& a,
                               const std::shared_ptr<const IPreset>& b) const {
    return KeyOf(*a) < KeyOf(*b);
}

bool PresetKeyLess::operator()(const std::shared_ptr<IPreset>& a,
                               const std::shared_ptr<IPreset>& b) const {
    return KeyOf(*a) < KeyOf(*b);
}

}  // namespace OrvexFX
