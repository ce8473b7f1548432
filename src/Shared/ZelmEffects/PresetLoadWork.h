// One preset load command's work between its two steps under the manager's
// lock (ZelmEffectInterface::BeginPresetLoadCommand and
// EndPresetLoadCommand): what runs without the lock, touching no effect.
//
// For a buffer upload that is the piece's CRC and the copy of its bytes
// (into a new buffer for a whole piece, onto the assembly the effect handed
// over for a middle or last one; a first piece drops that assembly once its
// CRC matched and starts a new one), then, for a whole or last
// piece, the load's build. For a file load it is the build (read and
// parse). The command's data stays the caller's for the whole command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Cross/PresetSet/PresetBytes.h"
#include "Cross/PresetSet/PresetLoad.h"

namespace OrvexFX {

class PresetLoadWork {
  public:
    // How an upload piece went (set by Run).
    enum class Piece { kNone, kCopied, kChecksumFailed, kOverCap };

    // A file load, prepared.
    explicit PresetLoadWork(std::unique_ptr<PresetLoad> load) : m_pLoad(std::move(load)) {}
    // An upload piece of `size` bytes at `data` with the expected CRC, with
    // the effect's assembly (none for a whole piece);
    // `load` (prepared) takes the bytes once copied, when the piece ends the
    // upload.
    PresetLoadWork(uint32_t chunkType, const uint8_t* data, size_t size, uint32_t crc,
                   PresetBytes assembly, std::unique_ptr<PresetLoad> load);

    // The piece was refused on its size: Run does nothing, and the assembly
    // handed over leaves with the work (freed outside the lock).
    void RefuseOverCap() { m_ePiece = Piece::kOverCap; }

    // Without the lock. The upload's checks and copy, then the build; true
    // when the piece was taken and what there was to build was built.
    bool Run();

    bool IsUpload() const { return m_bUpload; }
    uint32_t ChunkType() const { return m_nChunkType; }
    size_t Size() const { return m_nSize; }
    Piece PieceResult() const { return m_ePiece; }
    bool Built() const { return m_bBuilt; }
    PresetLoad* Load() const { return m_pLoad.get(); }
    // The assembly after Run (with the piece on it when kCopied).
    PresetBytes& Bytes() { return m_bytes; }

  private:
    bool m_bUpload = false;
    uint32_t m_nChunkType = 0;
    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    uint32_t m_nCrc = 0;
    PresetBytes m_bytes;
    std::unique_ptr<PresetLoad> m_pLoad;
    Piece m_ePiece = Piece::kNone;
    bool m_bBuilt = false;
};

}  // namespace OrvexFX
