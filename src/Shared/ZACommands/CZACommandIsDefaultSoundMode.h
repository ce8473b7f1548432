// Asks, for each (output mode, sound mode) pair, whether it is a default
// sound mode, and carries the answers back: {u32 count; u32 output
// modes[count]; u32 sound modes[count]; u8 results[count]}, 4 + 9 * count
// bytes. The same record is the command and its reply.
#pragma once

#include <vector>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandIsDefaultSoundMode : public CZACommand {
  public:
    static constexpr uint32_t kMinSize = 4;

    CZACommandIsDefaultSoundMode() = default;
    // The results start false; output and sound modes are cut to the
    // shorter of the two.
    CZACommandIsDefaultSoundMode(std::vector<uint32_t> outputModes,
                                 std::vector<uint32_t> soundModes);
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;

    size_t GetCount() const { return m_vOutputModes.size(); }
    const std::vector<uint32_t>& GetOutputModes() const { return m_vOutputModes; }
    const std::vector<uint32_t>& GetSoundModes() const { return m_vSoundModes; }
    bool GetResult(size_t i) const { return i < m_vResults.size() && m_vResults[i]; }
    void SetResult(size_t i, bool value) {
        if (i < m_vResults.size())
            m_vResults[i] = value;
    }

  private:
    std::vector<uint32_t> m_vOutputModes;
    std::vector<uint32_t> m_vSoundModes;
    std::vector<bool> m_vResults;  // one bit per pair
};

}  // namespace OrvexFX
