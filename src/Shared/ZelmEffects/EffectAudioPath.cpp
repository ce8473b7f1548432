#include "Shared/ZelmEffects/EffectAudioPath.h"

#include <algorithm>
#include <cstring>

#include "Shared/ZelmEffects/PcmCopy.h"

namespace OrvexFX {

namespace {

constexpr uint32_t kDefaultChannels = 2;
constexpr uint32_t kDefaultSampleRate = 48000;
constexpr uint32_t kDefaultBitsPerSample = 16;

// Frames of the accumulate scratch buffer: the configuration's frame count,
// at least a default (a framework may leave the count at 0) and at most a
// cap, so that a forged count cannot exhaust memory.
constexpr size_t kScratchDefaultFrames = 4096;
constexpr size_t kScratchMaxFrames = 65536;

uint32_t CountBits(uint32_t mask) {
    return static_cast<uint32_t>(__builtin_popcount(mask));
}

// Bytes of a block, false when the product does not fit.
bool BlockBytes(size_t frames, uint32_t frameBytes, size_t* pBytes) {
    if (frameBytes != 0 && frames > SIZE_MAX / frameBytes)
        return false;
    *pBytes = frames * frameBytes;
    return true;
}

}  // namespace

void ChannelDescriptors::Reserve(uint32_t count) {
    if (count <= m_nCapacity)
        return;
    std::unique_ptr<ALGFX_BUFFER[]> heap(new ALGFX_BUFFER[count]());
    std::copy(m_pData, m_pData + m_nCount, heap.get());
    m_pHeap = std::move(heap);
    m_pData = m_pHeap.get();
    m_nCapacity = count;
}

void ChannelDescriptors::Assign(uint32_t count, const ALGFX_BUFFER& value) {
    Reserve(count);
    std::fill(m_pData, m_pData + count, value);
    m_nCount = count;
}

EffectAudioPath::EffectAudioPath() {
    SetDefaultFormat(&m_FormatIn);
    SetDefaultFormat(&m_FormatOut);
    m_nFrameBytesIn = m_FormatIn.m_nIncrement;
    m_nFrameBytesOut = m_FormatOut.m_nIncrement;
    m_BuffersIn.Assign(m_FormatIn.m_nChannels, ALGFX_BUFFER{1, nullptr, 0, 0});
    m_BuffersOut.Assign(m_FormatOut.m_nChannels, ALGFX_BUFFER{1, nullptr, 0, 0});
    ForgetBlock();
}

void EffectAudioPath::SetDefaultFormat(ALGFX_AUDIO_FORMAT* pFormat) noexcept {
    pFormat->m_nVersion = 1;
    pFormat->m_nType = 1;
    pFormat->m_nChannels = kDefaultChannels;
    pFormat->m_nSampleRate = kDefaultSampleRate;
    pFormat->m_nBitsPerSample = kDefaultBitsPerSample;
    pFormat->m_nSampleSize = kDefaultBitsPerSample / 8;
    pFormat->m_nIncrement = pFormat->m_nSampleSize * pFormat->m_nChannels;
}

void EffectAudioPath::FillFormat(const buffer_config_t& cfg, ALGFX_AUDIO_FORMAT* pFormat) noexcept {
    // The real sample size of every format: telling an engine 32 bits for
    // 8-bit or packed 24-bit samples would have it read past the buffers.
    const uint32_t size = PcmSampleSize(cfg.format);
    pFormat->m_nVersion = 1;
    pFormat->m_nType = cfg.format == AUDIO_FORMAT_PCM_FLOAT ? 0 : 1;
    pFormat->m_nBitsPerSample = cfg.format == AUDIO_FORMAT_PCM_8_24_BIT ? 32 : size * 8;
    pFormat->m_nChannels = CountBits(cfg.channels);
    pFormat->m_nSampleRate = cfg.samplingRate;
    pFormat->m_nSampleSize = size;
    pFormat->m_nIncrement = pFormat->m_nSampleSize * pFormat->m_nChannels;
}

void EffectAudioPath::Prepare(const effect_config_t& config) {
    const buffer_config_t& in = config.inputCfg;
    const buffer_config_t& out = config.outputCfg;
    const uint32_t channelsIn = CountBits(in.channels);
    const uint32_t channelsOut = CountBits(out.channels);
    const bool accumulate = out.accessMode == EFFECT_BUFFER_ACCESS_ACCUMULATE;

    // What allocates comes first. The scratch buffer is sized here so that
    // the audio thread never allocates; it only grows.
    m_BuffersIn.Reserve(channelsIn);
    m_BuffersOut.Reserve(channelsOut);
    if (accumulate) {
        const size_t frames =
            std::min(std::max(out.buffer.frameCount, kScratchDefaultFrames), kScratchMaxFrames);
        const size_t bytes = frames * channelsOut * PcmSampleSize(out.format);
        if (bytes > m_vAccumulateBuffer.size()) {
            std::vector<uint8_t> scratch(bytes);
            m_vAccumulateBuffer.swap(scratch);
        }
    }

    FillFormat(in, &m_FormatIn);
    m_nPcmFormatIn = in.format;
    m_nFrameBytesIn = m_FormatIn.m_nIncrement;
    m_BuffersIn.Assign(channelsIn, ALGFX_BUFFER{1, nullptr, 0, 0});
    FillFormat(out, &m_FormatOut);
    m_nPcmFormatOut = out.format;
    m_nFrameBytesOut = m_FormatOut.m_nIncrement;
    m_BuffersOut.Assign(channelsOut, ALGFX_BUFFER{1, nullptr, 0, 0});
    m_bAccumulate = accumulate;
    // The engine takes at most 2^32 - 1 frames, and never a block whose size
    // does not fit the address space.
    const size_t widest = std::max<size_t>({m_nFrameBytesIn, m_nFrameBytesOut, 1});
    m_nMaxEngineFrames = std::min<size_t>(UINT32_MAX, SIZE_MAX / widest);

    AcceptEngine(nullptr);
}

void EffectAudioPath::AcceptEngine(const AlgFxProcessEntry* pEntry) noexcept {
    m_pAcceptedEngine =
        IsSizable() && pEntry != nullptr && pEntry->pfnProcess != nullptr ? pEntry : nullptr;
    UpdateEngine();
}

void EffectAudioPath::SetEngineWanted(bool wanted) noexcept {
    m_bEngineWanted = wanted;
    UpdateEngine();
}

void EffectAudioPath::UpdateEngine() noexcept {
    m_pEngine = m_bEngineWanted ? m_pAcceptedEngine : nullptr;
    // A new layout or engine: blocks are described again before the engine
    // sees them.
    ForgetBlock();
}

void EffectAudioPath::ForgetBlock() noexcept {
    m_pDescribedIn = m_pDescribedOut = this;
    m_nDescribedFrames = 0;
}

void EffectAudioPath::DescribeBlock(void* pIn, void* pOut, size_t frames) noexcept {
    const uint32_t count = static_cast<uint32_t>(frames);  // at most m_nMaxEngineFrames
    uint8_t* in = static_cast<uint8_t*>(pIn);
    for (ALGFX_BUFFER& b : m_BuffersIn) {
        b.m_pData = in;
        b.m_nFrames = count;
        in += m_FormatIn.m_nSampleSize;
    }
    uint8_t* out = static_cast<uint8_t*>(pOut);
    for (ALGFX_BUFFER& b : m_BuffersOut) {
        b.m_pData = out;
        b.m_nFrames = count;
        out += m_FormatOut.m_nSampleSize;
    }
    m_pDescribedIn = pIn;
    m_pDescribedOut = pOut;
    m_nDescribedFrames = frames;
}

void EffectAudioPath::SetRecorder(ZelmEffectRecording* pRecorder) {
    if (m_pRecorder != nullptr)
        m_pRecorder->BindRecordingFlag(nullptr, 0);
    m_pRecorder = pRecorder;
    if (pRecorder != nullptr)
        pRecorder->BindRecordingFlag(&m_nExtra, kRecording);
    else
        m_nExtra.fetch_and(~kRecording, std::memory_order_relaxed);
}

void EffectAudioPath::ReleaseActivityDetector() noexcept {
    if (m_pActivityDetector != nullptr &&
        (m_nExtra.load(std::memory_order_relaxed) & kSharedDetector) == 0)
        m_pActivityDetector->BindStartFlag(nullptr, 0);
}

void EffectAudioPath::SetOwnedActivityDetector(CProcessTimerState* pDetector) noexcept {
    ReleaseActivityDetector();
    m_pActivityDetector = pDetector;
    m_pActivityCount = pDetector != nullptr ? &pDetector->ProcessCounter() : &m_nUncountedCalls;
    m_nExtra.fetch_and(~(kSharedDetector | kActivityIdle), std::memory_order_relaxed);
    if (pDetector != nullptr)
        pDetector->BindStartFlag(&m_nExtra, kActivityIdle);
}

void EffectAudioPath::SetSharedActivityDetector(CProcessTimerState* pDetector) noexcept {
    ReleaseActivityDetector();
    m_pActivityDetector = pDetector;
    m_pActivityCount = pDetector != nullptr ? &pDetector->ProcessCounter() : &m_nUncountedCalls;
    m_nExtra.fetch_and(~kActivityIdle, std::memory_order_relaxed);
    if (pDetector != nullptr)
        m_nExtra.fetch_or(kSharedDetector, std::memory_order_relaxed);
    else
        m_nExtra.fetch_and(~kSharedDetector, std::memory_order_relaxed);
}

int32_t EffectAudioPath::ProcessOther(audio_buffer_t* pIn, audio_buffer_t* pOut,
                                      StepRef step) noexcept {
    // A start not flagged yet (an owned detector keeps that bit), or a
    // detector shared with other paths: the detector looks at its flag.
    if ((m_nExtra.load(std::memory_order_relaxed) & (kActivityIdle | kSharedDetector)) != 0)
        m_pActivityDetector->CheckStart();
    // The recorder sees the block before anything is done to it.
    if (m_pRecorder != nullptr && pIn != nullptr)
        m_pRecorder->RecordInput(pIn->raw, pIn->frameCount);
    int32_t result;
    audio_buffer_t produced{};
    if (pOut != nullptr)
        produced = *pOut;
    if (m_bAccumulate) {
        result = ProcessAccumulate(pIn, pOut, step, &produced);
    } else if (m_bEngineWanted) {
        result = step(pIn, pOut);
    } else {
        result = CopyBlock(pIn, pOut);
    }
    // And what the effect produced: in accumulate mode, before it is added
    // to what the output held.
    if (m_pRecorder != nullptr && produced.raw != nullptr)
        m_pRecorder->RecordOutput(produced.raw, produced.frameCount);
    return result;
}

int32_t EffectAudioPath::ProcessAccumulate(audio_buffer_t* pIn, audio_buffer_t* pOut, StepRef step,
                                           audio_buffer_t* pProduced) noexcept {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    // In place there is nothing to add to: the block is processed as is.
    if (pIn->raw == pOut->raw)
        return m_bEngineWanted ? step(pIn, pOut) : CopyBlock(pIn, pOut);
    size_t inBytes = 0;
    size_t outBytes = 0;
    if (!BlockBytes(pIn->frameCount, m_nFrameBytesIn, &inBytes) ||
        !BlockBytes(pOut->frameCount, m_nFrameBytesOut, &outBytes)) {
        CountRefusedBlock();
        return -1;
    }
    if (outBytes <= m_vAccumulateBuffer.size()) {
        // The engine (or, when it does not take the block, the copy) writes
        // into the scratch buffer, which is then added to what the output
        // holds.
        audio_buffer_t work{pOut->frameCount, {m_vAccumulateBuffer.data()}};
        const int32_t result = m_bEngineWanted ? step(pIn, &work) : CopyBlock(pIn, &work);
        PcmAccumulate(m_nPcmFormatOut, work.raw, pOut->raw, outBytes);
        *pProduced = work;
        return result;
    }
    // Larger than the scratch buffer: the engine would have to take it in
    // slices, which it is never given. The library adds the input itself,
    // without a scratch buffer; what it produced is the input, recorded
    // where the input has the output's layout.
    PcmCopyAccumulate(m_nPcmFormatOut, pIn->raw, inBytes, pOut->raw, outBytes);
    pProduced->raw = nullptr;
    if (m_nPcmFormatIn == m_nPcmFormatOut && m_nFrameBytesIn == m_nFrameBytesOut)
        *pProduced = {std::min(pIn->frameCount, pOut->frameCount), {pIn->raw}};
    if (!m_bEngineWanted)
        return 0;
    CountRefusedBlock();
    return -1;
}

int32_t EffectAudioPath::CopyBlock(const audio_buffer_t* pIn, const audio_buffer_t* pOut) noexcept {
    // A malformed block is dropped rather than dereferenced.
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    size_t inBytes = 0;
    size_t outBytes = 0;
    if (!BlockBytes(pIn->frameCount, m_nFrameBytesIn, &inBytes) ||
        !BlockBytes(pOut->frameCount, m_nFrameBytesOut, &outBytes))
        return -1;
    PcmCopy(pIn->raw, inBytes, pOut->raw, outBytes, m_nPcmFormatOut);
    return 0;
}

int32_t EffectAudioPath::ProcessEngineOther(audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
    if (pIn == nullptr || pOut == nullptr || pIn->raw == nullptr || pOut->raw == nullptr)
        return -1;
    const size_t frames = pIn->frameCount;
    if (frames != 0 && frames == pOut->frameCount && m_pEngine != nullptr &&
        frames <= m_nMaxEngineFrames) {
        // Out of the common path: the framework rarely changes buffers.
        DescribeBlock(pIn->raw, pOut->raw, frames);
        return CallEngine<true>();
    }
    return NotProcessed(pIn, pOut);
}

int32_t EffectAudioPath::RefusedByEngine() noexcept {
    // The block is the one the descriptors describe.
    const audio_buffer_t in{m_nDescribedFrames, {m_pDescribedIn}};
    const audio_buffer_t out{m_nDescribedFrames, {m_pDescribedOut}};
    return NotProcessed(&in, &out);
}

int32_t EffectAudioPath::NotProcessed(const audio_buffer_t* pIn,
                                      const audio_buffer_t* pOut) noexcept {
    // Zero or unequal frame counts are not the engine's refusal: no count.
    if (pIn->frameCount != 0 && pIn->frameCount == pOut->frameCount)
        CountRefusedBlock();
    // A block the engine did not take still passes, rather than leaving
    // whatever the output buffer held.
    CopyBlock(pIn, pOut);
    return -1;
}

void EffectAudioPath::CountRefusedBlock() noexcept {
    // Only the audio thread writes these: plain load and store, no locked
    // instruction.
    m_nRefusedBlocks.store(m_nRefusedBlocks.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
    if ((m_nExtra.load(std::memory_order_relaxed) & kRefusing) != 0) {
        m_nRefusedInRun.store(m_nRefusedInRun.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
        return;
    }
    // Other threads keep other bits of the word: a locked instruction, once
    // a run.
    m_nExtra.fetch_or(kRefusing, std::memory_order_relaxed);
    m_nRefusedInRun.store(1, std::memory_order_relaxed);
    m_nRefusalRuns.store(m_nRefusalRuns.load(std::memory_order_relaxed) + 1,
                         std::memory_order_release);
}

bool EffectAudioPath::TakeRefusalRun(uint32_t* pBlocks) noexcept {
    const uint32_t runs = m_nRefusalRuns.load(std::memory_order_acquire);
    if (runs == m_nTakenRuns)
        return false;
    m_nTakenRuns = runs;
    *pBlocks = m_nRefusedInRun.load(std::memory_order_relaxed);
    return true;
}

}  // namespace OrvexFX
