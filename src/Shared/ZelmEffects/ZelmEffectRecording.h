// Records what one effect receives and what it produces into two WAV files,
// while the effect plays and at least one of three switches is on: the
// configuration ("Recording"/"recording" = 1), the system property
// "af.orvex.recording" (read when playback starts) or a command.
//
// Switches, formats and the prefix change on command threads under a lock
// of the recorder's own. RecordInput and RecordOutput run on the audio
// thread: one atomic load, and while recording one copy of the block into a
// preallocated pool; file work happens on the recorder's writer thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "AlgFxApi.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class CIniFile;
class RecordingMemoryPool;
class RecordingWriter;

class ZelmEffectRecording {
  public:
    ZelmEffectRecording(int32_t platformLevel, const CIniFile* pConfFile, int32_t ioHandle,
                        int32_t sessionId);
    virtual ~ZelmEffectRecording();
    ZelmEffectRecording(const ZelmEffectRecording&) = delete;
    ZelmEffectRecording& operator=(const ZelmEffectRecording&) = delete;

    virtual void Enable();
    virtual void Disable();
    virtual void SetAudioFormat(const ALGFX_AUDIO_FORMAT& formatIn,
                                const ALGFX_AUDIO_FORMAT& formatOut);
    // The command switch.
    virtual bool IsEnabled();
    virtual void SetIsPlaying(bool bIsPlaying);
    virtual void SetRecordFilePrefix(const std::string& prefix);
    virtual std::string GetRecordFilePrefix();
    // The names of the current (or last) pair, as device paths.
    virtual void GetRecordFileNames(std::string& inName, std::string& outName);
    // Audio thread. data holds frames frames of the input (output) format.
    void RecordInput(const void* data, size_t frames) noexcept;
    void RecordOutput(const void* data, size_t frames) noexcept;
    // Returns once every file operation and block so far has been written.
    virtual void WaitForWrites();

    bool IsRecording() const { return (m_nAudioState.load(std::memory_order_acquire) & 1u) != 0; }
    // Keeps `bit` of *pWord set while recording (null: no word), so that the
    // audio path borrowing this recorder learns in its one word whether a
    // block is to be recorded. The word's owner unbinds it before it goes.
    void BindRecordingFlag(std::atomic<uint32_t>* pWord, uint32_t bit);
    // Blocks the audio thread could not hand over (pool or ring full).
    uint64_t GetLostBlocks() const;
    // Times the writer thread woke: it polls only while recording.
    uint64_t GetWriterWakeups() const;

    // The directory of recordings without a prefix, by platform level.
    static const char* GetRecordingDirectory(int32_t platformLevel);
    // One name: prefix (or directory + "recording"), time stamp, io, "-",
    // session, "-", (counter % 10) + 1, suffix, ".wav".
    static std::string MakeFileName(const std::string& base, const std::string& timeStamp,
                                    int32_t ioHandle, int32_t sessionId, uint32_t counter,
                                    const char* suffix);

  private:
    bool IsActiveLocked() const ZELM_REQUIRES(m_mutex);
    void RefreshPropertySwitch() ZELM_REQUIRES(m_mutex);
    // Opens or closes the pair when the active state changed.
    void Apply(bool wasActive) ZELM_REQUIRES(m_mutex);
    void GenerateRecordFileNames() ZELM_REQUIRES(m_mutex);
    void CreateWavFile() ZELM_REQUIRES(m_mutex);
    void CloseWavFile() ZELM_REQUIRES(m_mutex);
    void Publish(bool active) ZELM_REQUIRES(m_mutex);
    void Record(uint32_t target, const void* data, size_t frames, uint32_t shift) noexcept;

    const int32_t m_nPlatformLevel;
    const int32_t m_nIoHandle;
    const int32_t m_nSessionId;

    ZelmMutex m_mutex;  // command threads only
    std::string m_strFilePrefix ZELM_GUARDED_BY(m_mutex);
    std::string m_strInputFileName ZELM_GUARDED_BY(m_mutex);
    std::string m_strOutputFileName ZELM_GUARDED_BY(m_mutex);
    ALGFX_AUDIO_FORMAT m_FormatIn ZELM_GUARDED_BY(m_mutex);
    ALGFX_AUDIO_FORMAT m_FormatOut ZELM_GUARDED_BY(m_mutex);
    bool m_bIsPlaying ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bEnabledByConf ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bEnabledByProperty ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bEnabledByCommand ZELM_GUARDED_BY(m_mutex) = false;
    uint32_t m_nEpoch ZELM_GUARDED_BY(m_mutex) = 0;

    // What the audio thread reads, in one word: bit 0 recording, bits 1-15
    // and 16-30 the input and output frame sizes in bytes, bits 32-63 the
    // epoch of the open pair.
    std::atomic<uint64_t> m_nAudioState{0};
    // The audio path's word and its recording bit (BindRecordingFlag).
    std::atomic<uint32_t>* m_pRecordingFlag ZELM_GUARDED_BY(m_mutex) = nullptr;
    uint32_t m_nRecordingBit ZELM_GUARDED_BY(m_mutex) = 0;

    std::shared_ptr<RecordingMemoryPool> m_pMemoryPool;
    std::unique_ptr<RecordingWriter> m_pWriter;
};

}  // namespace OrvexFX
