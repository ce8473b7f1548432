// Parameters to write into the presets of one pair: {u32 count; i32 output
// mode; i32 sound mode; u32 subtype mask; u32 ids[count]; f64
// values[count]; u8 flag}, 17 + 12 * count bytes, at least one parameter.
#pragma once

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandPresetSetParametersArray : public CZACommand {
  public:
    static constexpr uint32_t kFixedSize = 17;
    static constexpr uint32_t kMinSize = kFixedSize + 12;

    CZACommandPresetSetParametersArray() = default;
    CZACommandPresetSetParametersArray(int32_t outputMode, int32_t soundMode, uint32_t subtypeMask,
                                       std::vector<uint32_t> ids, std::vector<double> values,
                                       bool flag);
    // The ids and values are written pairwise; a longer vector is cut to the
    // length of the shorter.
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;

    int32_t GetOutputMode() const { return m_nOutputMode; }
    int32_t GetSoundMode() const { return m_nSoundMode; }
    uint32_t GetSubtypeMask() const { return m_nSubtypeMask; }
    const std::vector<uint32_t>& GetIds() const { return m_vIds; }
    const std::vector<double>& GetValues() const { return m_vValues; }
    bool GetFlag() const { return m_bFlag; }

  private:
    int32_t m_nOutputMode = -1;
    int32_t m_nSoundMode = -1;
    uint32_t m_nSubtypeMask = 0;
    std::vector<uint32_t> m_vIds;
    std::vector<double> m_vValues;
    bool m_bFlag = false;
};

}  // namespace OrvexFX
