// The file work of a recorder, executed in order on its writer thread: open
// a WAV file, write one recorded block into it, finalise and close it.
#pragma once

#include <stdio.h>

#include <cstdint>
#include <string>

#include "AlgFxApi.h"

namespace OrvexFX {

class RecordingMemoryPool;

// One recording file as the writer sees it. The epoch names the pair of
// files it belongs to; blocks recorded for an older pair are not written.
struct WavFileSlot {
    FILE* m_pFile = nullptr;
    std::string m_strName;
    uint32_t m_nEpoch = 0;
    uint64_t m_nDataBytes = 0;
    uint64_t m_nDroppedBlocks = 0;
    bool m_bDropLogged = false;
    bool m_bFullLogged = false;
};

// Creates a recording file: a new regular file, or an existing regular file
// truncated; a name that exists as a symbolic link or as anything but a
// regular file is refused. A created file gets mode 0666 without touching
// the process-wide file-mode mask. Returns the descriptor or -1 with errno.
int CreateRecordingFile(const std::string& path);

class RecordingFileMessage {
  public:
    explicit RecordingFileMessage(WavFileSlot* ppRecordingFile)
        : m_ppRecordingFile(ppRecordingFile) {}
    virtual ~RecordingFileMessage() = default;
    virtual void Execute() = 0;
    // True for a message the sender waits for.
    virtual bool IsSynchronous() const { return false; }

  protected:
    WavFileSlot* m_ppRecordingFile;
};

class OpenWavFileMessage : public RecordingFileMessage {
  public:
    // name is a device path; it is resolved when the file is created.
    OpenWavFileMessage(WavFileSlot* slot, std::string name, const ALGFX_AUDIO_FORMAT& format,
                       uint32_t epoch);
    void Execute() override;

  private:
    std::string m_strFileName;
    ALGFX_AUDIO_FORMAT m_Format;
    uint32_t m_nEpoch;
};

class CloseWavFileMessage : public RecordingFileMessage {
  public:
    explicit CloseWavFileMessage(WavFileSlot* slot);
    void Execute() override;
};

// One recorded block, taken from the pool by the audio thread. The writer
// executes it and then returns the block to the pool.
class RecordingMessage {
  public:
    RecordingMessage(WavFileSlot* slot, RecordingMemoryPool* pool, const uint8_t* buffer,
                     uint32_t size, uint32_t epoch)
        : m_ppRecordingFile(slot),
          m_pMemoryPool(pool),
          m_pBuffer(buffer),
          m_nSize(size),
          m_nEpoch(epoch) {}
    // Writes the block when the slot holds the file of the block's epoch.
    void Execute();

  private:
    WavFileSlot* m_ppRecordingFile;
    RecordingMemoryPool* m_pMemoryPool;
    const uint8_t* m_pBuffer;
    uint32_t m_nSize;
    uint32_t m_nEpoch;
};

}  // namespace OrvexFX
