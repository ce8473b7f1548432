// One piece of configuration text: the bytes, their CRC-32 and the chunk
// type (first, middle, last or whole), as three tagged fields.
#pragma once

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandConfigChunk : public CZACommand {
  public:
    CZACommandConfigChunk() = default;
    CZACommandConfigChunk(std::vector<uint8_t> data, uint32_t crc, uint32_t chunkType)
        : m_vData(std::move(data)), m_nCrc(crc), m_nChunkType(chunkType) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::vector<uint8_t>& GetData() const { return m_vData; }
    uint32_t GetCrc() const { return m_nCrc; }
    uint32_t GetChunkType() const { return m_nChunkType; }

  private:
    std::vector<uint8_t> m_vData;
    uint32_t m_nCrc = 0;
    uint32_t m_nChunkType = 0;
};

}  // namespace OrvexFX
