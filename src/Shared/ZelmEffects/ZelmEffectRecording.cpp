#include "Shared/ZelmEffects/ZelmEffectRecording.h"

#include <string.h>

#include "Cross/Recording/RecordingMemoryPool.h"
#include "Cross/Recording/RecordingWriter.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// Shared by every recorder of the process; read and incremented once per name.
std::atomic<uint32_t> g_nRecordingCounter{1};

// Fifteen bits, the width of each frame size field in the state word. Publish and Record must
// agree on it and on the shifts 1 and 16.
constexpr uint64_t kFrameBytesMask = 0x7FFF;

// A size of 0 makes Record drop the blocks of that side, though its file is still opened.
// Four-byte samples in 2 channels give 8.
uint64_t FrameBytes(const ALGFX_AUDIO_FORMAT& format) {
    uint64_t bytes = static_cast<uint64_t>(format.m_nSampleSize) * format.m_nChannels;
    // A frame that does not fit the state word is not recorded.
    return bytes <= kFrameBytesMask ? bytes : 0;
}

void SetInitialFormat(ALGFX_AUDIO_FORMAT* format) {
    memset(format, 0, sizeof(*format));
    format->m_nVersion = 1;
}

}  // namespace

ZelmEffectRecording::ZelmEffectRecording(int32_t platformLevel, const CIniFile* pConfFile,
                                         int32_t ioHandle, int32_t sessionId)
    : m_nPlatformLevel(platformLevel), m_nIoHandle(ioHandle), m_nSessionId(sessionId) {
    ZLOG_ENTER();
    SetInitialFormat(&m_FormatIn);
    SetInitialFormat(&m_FormatOut);
    m_pMemoryPool = std::make_shared<RecordingMemoryPool>(RecordingMemoryPool::kDefaultCapacity);
    m_pWriter = std::make_unique<RecordingWriter>(m_pMemoryPool);
    int32_t value = 0;
    // Only exactly 1 enables recording here, while the property accepts 1 or more. A missing file
    // or key leaves the switch off.
    if (pConfFile != nullptr && pConfFile->LoadIntVal("Recording", "recording", value))
        m_bEnabledByConf = value == 1;
}

ZelmEffectRecording::~ZelmEffectRecording() {
    ZLOG_ENTER();
    {
        ZelmLock lock(m_mutex);
        if (IsActiveLocked())
            CloseWavFile();
    }
    // Pending writes and the closes are executed before the thread ends.
    m_pWriter->Stop();
    m_pWriter.reset();
    m_pMemoryPool.reset();
}

const char* ZelmEffectRecording::GetRecordingDirectory(int32_t platformLevel) {
    return platformLevel < 24 ? "/data/misc/media/" : "/data/misc/audioserver/";
}

std::string ZelmEffectRecording::MakeFileName(const std::string& base, const std::string& timeStamp,
                                              int32_t ioHandle, int32_t sessionId, uint32_t counter,
                                              const char* suffix) {
    // The number cycles through 1 to 10: counter 9 gives 10, counter 10 gives 1. Nothing separates
    // base, time stamp and io handle.
    return base + timeStamp + std::to_string(ioHandle) + "-" + std::to_string(sessionId) + "-" +
           std::to_string(counter % 10 + 1) + suffix + ".wav";
}

// The caller holds m_mutex. A switch alone opens nothing until playback starts.
bool ZelmEffectRecording::IsActiveLocked() const {
    return m_bIsPlaying && (m_bEnabledByConf || m_bEnabledByProperty || m_bEnabledByCommand);
}

uint64_t ZelmEffectRecording::GetLostBlocks() const {
    return m_pWriter ? m_pWriter->GetLostBlocks() : 0;
}

uint64_t ZelmEffectRecording::GetWriterWakeups() const {
    return m_pWriter ? m_pWriter->GetWakeups() : 0;
}

// An empty or non-numeric property keeps the earlier setting; 0 or a negative number clears it.
void ZelmEffectRecording::RefreshPropertySwitch() {
    std::string value = GetSystemProperty("af.orvex.recording");
    if (value.empty())
        return;
    int32_t number = 0;
    if (!StringToInt(value, number)) {
        ZLOGE("Covert system property from string to int fail");
        return;
    }
    m_bEnabledByProperty = number >= 1;
}

void ZelmEffectRecording::Publish(bool active) {
    uint64_t state = static_cast<uint64_t>(m_nEpoch) << 32;
    state |= FrameBytes(m_FormatIn) << 1;
    state |= FrameBytes(m_FormatOut) << 16;
    if (active)
        state |= 1u;
    m_nAudioState.store(state, std::memory_order_release);
    if (m_pRecordingFlag != nullptr) {
        if (active)
            m_pRecordingFlag->fetch_or(m_nRecordingBit, std::memory_order_release);
        else
            m_pRecordingFlag->fetch_and(~m_nRecordingBit, std::memory_order_release);
    }
    m_pWriter->SetLive(active);
}

void ZelmEffectRecording::BindRecordingFlag(std::atomic<uint32_t>* pWord, uint32_t bit) {
    ZelmLock lock(m_mutex);
    m_pRecordingFlag = pWord;
    m_nRecordingBit = bit;
    if (pWord != nullptr && IsRecording())
        pWord->fetch_or(bit, std::memory_order_release);
}

// wasActive must be taken before the change, under the same lock. Turning on a second switch while
// recording therefore keeps the current pair.
void ZelmEffectRecording::Apply(bool wasActive) {
    const bool active = IsActiveLocked();
    if (active && !wasActive)
        CreateWavFile();
    else if (!active && wasActive)
        CloseWavFile();
}

void ZelmEffectRecording::SetIsPlaying(bool bIsPlaying) {
    ZLOGD("ZelmEffectRecording::SetIsPlaying() bIsPlaying %s this %p",
          bIsPlaying ? "true" : "false", static_cast<void*>(this));
    ZelmLock lock(m_mutex);
    const bool wasActive = IsActiveLocked();
    if (bIsPlaying && !m_bIsPlaying && !m_bEnabledByConf)
        RefreshPropertySwitch();
    m_bIsPlaying = bIsPlaying;
    Apply(wasActive);
}

void ZelmEffectRecording::Enable() {
    ZLOGD("ZelmEffectRecording::Enable %p", static_cast<void*>(this));
    ZelmLock lock(m_mutex);
    const bool wasActive = IsActiveLocked();
    m_bEnabledByCommand = true;
    Apply(wasActive);
}

void ZelmEffectRecording::Disable() {
    ZLOGD("ZelmEffectRecording::Disable %p", static_cast<void*>(this));
    ZelmLock lock(m_mutex);
    const bool wasActive = IsActiveLocked();
    m_bEnabledByCommand = false;
    Apply(wasActive);
}

bool ZelmEffectRecording::IsEnabled() {
    ZelmLock lock(m_mutex);
    return m_bEnabledByCommand;
}

void ZelmEffectRecording::SetAudioFormat(const ALGFX_AUDIO_FORMAT& formatIn,
                                         const ALGFX_AUDIO_FORMAT& formatOut) {
    ZLOG_ENTER();
    ZelmLock lock(m_mutex);
    if (memcmp(&formatIn, &m_FormatIn, sizeof(formatIn)) == 0 &&
        memcmp(&formatOut, &m_FormatOut, sizeof(formatOut)) == 0) {
        return;
    }
    const bool active = IsActiveLocked();
    if (active)
        CloseWavFile();
    m_FormatIn = formatIn;
    m_FormatOut = formatOut;
    if (active)
        CreateWavFile();
    else
        Publish(false);
}

void ZelmEffectRecording::SetRecordFilePrefix(const std::string& prefix) {
    ZLOGD("ZelmEffectRecording::SetRecordFilePrefix prefix %s", prefix.c_str());
    ZelmLock lock(m_mutex);
    m_strFilePrefix = prefix;
}

std::string ZelmEffectRecording::GetRecordFilePrefix() {
    ZelmLock lock(m_mutex);
    return m_strFilePrefix;
}

void ZelmEffectRecording::GetRecordFileNames(std::string& inName, std::string& outName) {
    ZelmLock lock(m_mutex);
    inName = m_strInputFileName;
    outName = m_strOutputFileName;
}

void ZelmEffectRecording::GenerateRecordFileNames() {
    ZLOG_ENTER();
    const std::string base =
        m_strFilePrefix.empty() ? std::string(GetRecordingDirectory(m_nPlatformLevel)) + "recording"
                                : m_strFilePrefix;
    // One stamp serves both names. Other recorders share the counter, so the two numbers need not
    // be consecutive.
    const std::string stamp = GetFileNameTimeStamp();
    uint32_t counter = g_nRecordingCounter.fetch_add(1);
    m_strInputFileName = MakeFileName(base, stamp, m_nIoHandle, m_nSessionId, counter, "_in");
    counter = g_nRecordingCounter.fetch_add(1);
    m_strOutputFileName = MakeFileName(base, stamp, m_nIoHandle, m_nSessionId, counter, "_out");
}

void ZelmEffectRecording::CreateWavFile() {
    ZLOGD("ZelmEffectRecording::CreateWavFile");
    GenerateRecordFileNames();
    // Both openings and every block pushed under the new state carry this epoch, which ties blocks
    // to their pair.
    ++m_nEpoch;
    // The openings are queued before the audio thread hears of the new pair,
    // so the writer always finds them ahead of the pair's first block.
    m_pWriter->Post(std::make_unique<OpenWavFileMessage>(
        m_pWriter->GetSlot(RecordingWriter::kInput), m_strInputFileName, m_FormatIn, m_nEpoch));
    m_pWriter->Post(std::make_unique<OpenWavFileMessage>(
        m_pWriter->GetSlot(RecordingWriter::kOutput), m_strOutputFileName, m_FormatOut, m_nEpoch));
    Publish(true);
}

void ZelmEffectRecording::CloseWavFile() {
    ZLOGD("ZelmEffectRecording::CloseWavFile");
    // Cleared first so that new calls stop pushing. A Record call that has already loaded the old
    // state can still push a block afterwards, with the old epoch.
    Publish(false);
    m_pWriter->Post(
        std::make_unique<CloseWavFileMessage>(m_pWriter->GetSlot(RecordingWriter::kInput)));
    m_pWriter->Post(
        std::make_unique<CloseWavFileMessage>(m_pWriter->GetSlot(RecordingWriter::kOutput)));
}

void ZelmEffectRecording::Record(uint32_t target, const void* data, size_t frames,
                                 uint32_t shift) noexcept {
    const uint64_t state = m_nAudioState.load(std::memory_order_acquire);
    if ((state & 1u) == 0 || data == nullptr)
        return;
    uint64_t bytes = ((state >> shift) & kFrameBytesMask) * static_cast<uint64_t>(frames);
    if (bytes == 0)
        return;
    // A block larger than the pool is refused by it and counted as lost.
    if (bytes > 0xFFFFFFFFu)
        bytes = 0xFFFFFFFFu;
    m_pWriter->Push(target, static_cast<uint32_t>(state >> 32), data, static_cast<uint32_t>(bytes));
}

void ZelmEffectRecording::RecordInput(const void* data, size_t frames) noexcept {
    Record(RecordingWriter::kInput, data, frames, 1);
}

void ZelmEffectRecording::RecordOutput(const void* data, size_t frames) noexcept {
    Record(RecordingWriter::kOutput, data, frames, 16);
}

void ZelmEffectRecording::WaitForWrites() {
    // Waits without m_mutex, so other commands can proceed meanwhile.
    m_pWriter->Sync();
}

}  // namespace OrvexFX
