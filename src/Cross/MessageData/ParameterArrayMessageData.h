// Parameter ids and values as a message: body {u32 count; count x (u32 id,
// f64 value)}, exactly 4 + 12 * count bytes, in ascending id order. A
// repeated id keeps the later value.
#pragma once

#include <map>

#include "Cross/MessageData/MessageData.h"

namespace OrvexFX {

class ParameterArrayMessageData : public MessageData {
  public:
    ParameterArrayMessageData() = default;
    explicit ParameterArrayMessageData(std::map<uint32_t, double> values)
        : m_mapValues(std::move(values)) {}
    // Pairwise; the longer vector is cut to the length of the shorter.
    ParameterArrayMessageData(const std::vector<uint32_t>& ids, const std::vector<double>& values);

    const std::map<uint32_t, double>& GetValues() const { return m_mapValues; }

  protected:
    void SerializeBody(std::vector<uint8_t>& out) const override;
    bool ParseBody(const uint8_t* pData, size_t nSize) override;

  private:
    std::map<uint32_t, double> m_mapValues;
};

// The link-law master and target parameters with their values.
class GetParameterArrayMessageData : public ParameterArrayMessageData {
  public:
    static constexpr uint32_t kMessageId = 4;
    using ParameterArrayMessageData::ParameterArrayMessageData;
    uint32_t GetMessageId() const override { return kMessageId; }
};

// The link-law source parameters with their values.
class LinkLawSourceParameterArrayMessageData : public ParameterArrayMessageData {
  public:
    static constexpr uint32_t kMessageId = 34;
    using ParameterArrayMessageData::ParameterArrayMessageData;
    uint32_t GetMessageId() const override { return kMessageId; }
};

}  // namespace OrvexFX
