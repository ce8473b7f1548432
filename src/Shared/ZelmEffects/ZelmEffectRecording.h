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
    bool IsActiveLocked() const;
    void RefreshPropertySwitch();
    // Opens or closes the pair when the active state changed.
    void Apply(bool wasActive);
    void GenerateRecordFileNames();
    void CreateWavFile();
    void CloseWavFile();
    void Publish(bool active);
    void Record(uint32_t target, const void* data, size_t frames, uint32_t shift) noexcept;

    const int32_t m_nPlatformLevel;
    const int32_t m_nIoHandle;
    const int32_t m_nSessionId;

    std::mutex m_mutex;  // command threads only
    std::string m_strFilePrefix;
    std::string m_strInputFileName;
    std::string m_strOutputFileName;
    ALGFX_AUDIO_FORMAT m_FormatIn;
    ALGFX_AUDIO_FORMAT m_FormatOut;
    bool m_bIsPlaying = false;
    bool m_bEnabledByConf = false;
    bool m_bEnabledByProperty = false;
    bool m_bEnabledByCommand = false;
    uint32_t m_nEpoch = 0;

    // What the audio thread reads, in one word: bit 0 recording, bits 1-15
    // and 16-30 the input and output frame sizes in bytes, bits 32-63 the
    // epoch of the open pair.
    std::atomic<uint64_t> m_nAudioState{0};
    // The audio path's word and its recording bit (BindRecordingFlag); under
    // m_mutex, as every Publish.
    std::atomic<uint32_t>* m_pRecordingFlag = nullptr;
    uint32_t m_nRecordingBit = 0;

    std::shared_ptr<RecordingMemoryPool> m_pMemoryPool;
    std::unique_ptr<RecordingWriter> m_pWriter;
};

}  // namespace OrvexFX
