#include "Shared/ZelmEffects/PresetLoadWork.h"

#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"

namespace OrvexFX {

PresetLoadWork::PresetLoadWork(uint32_t chunkType, const uint8_t* data, size_t size, uint32_t crc,
                               PresetBytes assembly, std::unique_ptr<PresetLoad> load)
    : m_bUpload(true),
      m_nChunkType(chunkType),
      m_pData(data),
      m_nSize(size),
      m_nCrc(crc),
      m_bytes(std::move(assembly)),
      m_pLoad(std::move(load)) {}

bool PresetLoadWork::Run() {
    if (m_bUpload) {
        if (m_ePiece == Piece::kOverCap)
            return false;
        if (!verifyChecksum(m_pData, m_nSize, m_nCrc)) {
            m_ePiece = Piece::kChecksumFailed;
            return false;
        }
        // A first piece starts a new assembly: the one handed over goes.
        if (m_nChunkType == EffectCommandIo::kChunkFirst)
            m_bytes.Clear();
        if (!m_bytes.Append(m_pData, m_nSize)) {
            m_ePiece = Piece::kOverCap;
            return false;
        }
        m_ePiece = Piece::kCopied;
        if (!m_pLoad)
            return true;
        m_pLoad->SetBytes(std::move(m_bytes));
    }
    m_bBuilt = m_pLoad && m_pLoad->Build();
    return m_bBuilt;
}

}  // namespace OrvexFX
