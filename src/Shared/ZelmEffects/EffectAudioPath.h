// The audio path of one effect: the PCM formats of the last configuration,
// one engine buffer descriptor per channel, the scratch buffer of accumulate
// mode, the engine entry that accepted the configuration, the count of the
// blocks the engine should have taken and did not, and the hand-off of each
// block to the effect's recorder.
//
// Prepare runs on a command thread. Process and everything it calls run on
// the framework's audio thread: after Prepare they allocate nothing, take no
// lock, do no I/O, format no text and throw nothing. The engine only ever
// sees blocks in the layout it accepted at the last Prepare; every other
// block is copied (or added) by the library with the real sample sizes of
// its formats. The library does not serialise Prepare against Process (a
// lock would put a lock on the audio thread): the audio framework holds the
// effect's own lock around each of them, so they never overlap.
#pragma once

#include <hardware/audio_effect.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Alg/Shared/IOrvexFX_Generic.h"
#include "AlgFxApi.h"
#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"

namespace OrvexFX {

// The engine buffer descriptors of one side of the path, one per channel:
// inline up to kInlineChannels (stereo, the layout nearly every effect is
// configured with), on the heap beyond, where they only ever grow. Reserve
// and Assign run on command threads and are the only calls that allocate.
class ChannelDescriptors {
  public:
    static constexpr uint32_t kInlineChannels = 2;

    ChannelDescriptors() = default;
    ChannelDescriptors(const ChannelDescriptors&) = delete;
    ChannelDescriptors& operator=(const ChannelDescriptors&) = delete;

    // Room for count descriptors. When it throws, nothing changed.
    void Reserve(uint32_t count);
    // count copies of value; allocates only when Reserve(count) did not run.
    void Assign(uint32_t count, const ALGFX_BUFFER& value);

    ALGFX_BUFFER* data() noexcept { return m_pData; }
    ALGFX_BUFFER* begin() noexcept { return m_pData; }
    ALGFX_BUFFER* end() noexcept { return m_pData + m_nCount; }
    uint32_t size() const noexcept { return m_nCount; }

  private:
    ALGFX_BUFFER m_aInline[kInlineChannels] = {};
    std::unique_ptr<ALGFX_BUFFER[]> m_pHeap;
    ALGFX_BUFFER* m_pData = m_aInline;
    uint32_t m_nCapacity = kInlineChannels;
    uint32_t m_nCount = 0;
};

class EffectAudioPath {
  public:
    // Default formats (2 channels, 48000 Hz, 16 bits) on both sides, no
    // engine, no recorder.
    EffectAudioPath();
    EffectAudioPath(const EffectAudioPath&) = delete;
    EffectAudioPath& operator=(const EffectAudioPath&) = delete;

    // Takes a configuration: both formats (with the real sample size of
    // each framework format; 0 for a format outside the sample table), the
    // descriptors and the scratch buffer of accumulate mode. No engine sees
    // a block of the new layout until AcceptEngine gives one. What allocates
    // comes first: when it throws, nothing changed.
    void Prepare(const effect_config_t& config);
    // The engine entry that accepted the layout of the last Prepare (null:
    // none; an entry without a process function counts as none). A layout
    // the library cannot size never gets an engine.
    void AcceptEngine(const AlgFxProcessEntry* pEntry) noexcept;
    // Whether blocks are meant for the engine at all (a processing effect
    // with an engine facade). When not, they are copied or added and never
    // count as refused.
    void SetEngineWanted(bool wanted) noexcept;
    // The recorder that hears of each block's input and of what the effect
    // produced (null: none). Borrowed: its owner unsets it here before it
    // goes. While set, the recorder keeps the path's recording bit.
    void SetRecorder(ZelmEffectRecording* pRecorder);
    // The session-activity detector told of every process call, whatever
    // the block (null: none). Borrowed, and set before the effect reaches
    // the framework. An owned detector is its owner's alone, stopped before
    // this path goes: it keeps its start flag in the path's word. A shared
    // one (the stream-type effects') is asked on every block.
    void SetOwnedActivityDetector(CProcessTimerState* pDetector) noexcept;
    void SetSharedActivityDetector(CProcessTimerState* pDetector) noexcept;

    // Audio thread: one block from the framework, the blocks meant for the
    // engine going through ProcessEngine. 0 when the engine processed it, or
    // when the library copied or added it without an engine meant for it;
    // -1 when a block meant for the engine was copied instead, or the block
    // could not be sized (then nothing is touched).
    int32_t Process(audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept;
    // The same, with the effect's own step for the blocks meant for the
    // engine: step(in, out) -> int32_t, noexcept.
    template <typename Step>
    int32_t Process(audio_buffer_t* pIn, audio_buffer_t* pOut, Step step) noexcept;
    // Audio thread: hands one buffer pair to the engine if the engine holds
    // the layout of the current configuration. -1 for null buffers (nothing
    // touched), zero or unequal frame counts, and blocks the engine does not
    // take (counted); those are copied by the library instead.
    int32_t ProcessEngine(audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept;

    // Command threads: true once for each new run of refused blocks since
    // the last call, with the number of blocks in the current run.
    bool TakeRefusalRun(uint32_t* pBlocks) noexcept;
    // Blocks the engine should have processed but did not, since creation.
    uint32_t GetRefusedBlocks() const noexcept {
        return m_nRefusedBlocks.load(std::memory_order_relaxed);
    }

    const ALGFX_AUDIO_FORMAT& GetFormatIn() const noexcept { return m_FormatIn; }
    const ALGFX_AUDIO_FORMAT& GetFormatOut() const noexcept { return m_FormatOut; }
    // The framework's output format code of the last Prepare (16-bit PCM
    // before any).
    uint32_t GetPcmFormatOut() const noexcept { return m_nPcmFormatOut; }
    bool IsAccumulate() const noexcept { return m_bAccumulate; }
    // Both formats have a sample size the library knows.
    bool IsSizable() const noexcept {
        return m_FormatIn.m_nSampleSize != 0 && m_FormatOut.m_nSampleSize != 0;
    }

    // An engine format from one half of a framework configuration.
    static void FillFormat(const buffer_config_t& cfg, ALGFX_AUDIO_FORMAT* pFormat) noexcept;
    static void SetDefaultFormat(ALGFX_AUDIO_FORMAT* pFormat) noexcept;

  private:
    // The effect's step, handed to the out-of-line part of Process.
    struct StepRef {
        int32_t (*pfn)(void* pStep, audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept;
        void* pStep;
        int32_t operator()(audio_buffer_t* pIn, audio_buffer_t* pOut) const noexcept {
            return pfn(pStep, pIn, pOut);
        }
    };
    static int32_t EngineStep(void* pPath, audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
        return static_cast<EffectAudioPath*>(pPath)->ProcessEngine(pIn, pOut);
    }
    template <typename Step>
    static StepRef RefTo(Step& step) noexcept {
        return {[](void* p, audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept -> int32_t {
                    return (*static_cast<Step*>(p))(pIn, pOut);
                },
                &step};
    }

    // Bits of m_nExtra: whatever a block needs beyond the engine call. Each
    // is kept by the owner of its state: the recorder while it records, the
    // owned activity detector while no start is flagged, the audio thread
    // while the engine refuses blocks, this path for a shared detector.
    static constexpr uint32_t kRecording = 1u << 0;
    static constexpr uint32_t kActivityIdle = 1u << 1;
    static constexpr uint32_t kRefusing = 1u << 2;
    static constexpr uint32_t kSharedDetector = 1u << 3;

    // Where every process call passes first, whatever the block: it is
    // counted for the activity detector, and it is a plain block when
    // nothing extra is to be done and the engine holds its layout.
    bool CountAndTestPlain(const audio_buffer_t* pIn, const audio_buffer_t* pOut) noexcept {
        m_pActivityCount->fetch_add(1, std::memory_order_relaxed);
        return m_nExtra.load(std::memory_order_relaxed) == 0 && IsDescribed(pIn, pOut);
    }
    // The block is the one the descriptors describe. Only a block handed to
    // the engine is described, so a match means the engine holds its layout
    // (with nothing described, the addresses point into this object, where
    // no framework buffer lies).
    bool IsDescribed(const audio_buffer_t* pIn, const audio_buffer_t* pOut) const noexcept {
        return pIn != nullptr && pOut != nullptr && pIn->raw == m_pDescribedIn &&
               pOut->raw == m_pDescribedOut && pIn->frameCount == m_nDescribedFrames &&
               pOut->frameCount == m_nDescribedFrames;
    }
    // The described block, through the engine. A plain block needs no word
    // on a refusal run (none is on); any other may end one.
    template <bool kMayEndRefusal>
    int32_t CallEngine() noexcept {
        const AlgFxProcessEntry* engine = m_pEngine;
        if (__builtin_expect(
                engine->pfnProcess(engine->hAlg, m_BuffersIn.data(), m_BuffersOut.data(), 0) != 0,
                1)) {
            if (kMayEndRefusal && (m_nExtra.load(std::memory_order_relaxed) & kRefusing) != 0)
                m_nExtra.fetch_and(~kRefusing, std::memory_order_relaxed);
            return 0;
        }
        return RefusedByEngine();
    }

    // An owned detector keeps its flag in its own word again.
    void ReleaseActivityDetector() noexcept;
    // The rest of Process: recording, accumulate mode, the copy path, and
    // the blocks the descriptors do not describe yet.
    __attribute__((noinline)) int32_t ProcessOther(audio_buffer_t* pIn, audio_buffer_t* pOut,
                                                   StepRef step) noexcept;
    // Accumulate mode. *pProduced: the block to record as the effect's
    // output (what it produced, before the add); raw null for none.
    int32_t ProcessAccumulate(audio_buffer_t* pIn, audio_buffer_t* pOut, StepRef step,
                              audio_buffer_t* pProduced) noexcept;
    // The rest of ProcessEngine: a block not described yet.
    __attribute__((noinline)) int32_t ProcessEngineOther(audio_buffer_t* pIn,
                                                         audio_buffer_t* pOut) noexcept;
    // Points the descriptors at a block: only the addresses and the frame
    // count are written, the rest was set by Prepare.
    void DescribeBlock(void* pIn, void* pOut, size_t frames) noexcept;
    // Nothing described: no block matches until the engine takes one.
    void ForgetBlock() noexcept;
    // The library's own copy of a block; -1 for null buffers or a size that
    // overflows (nothing touched).
    int32_t CopyBlock(const audio_buffer_t* pIn, const audio_buffer_t* pOut) noexcept;
    // A block ProcessEngine did not hand to the engine, or the engine refused.
    int32_t NotProcessed(const audio_buffer_t* pIn, const audio_buffer_t* pOut) noexcept;
    // The described block, refused by the engine.
    __attribute__((noinline, cold)) int32_t RefusedByEngine() noexcept;
    // Counts a block the engine should have processed and did not.
    void CountRefusedBlock() noexcept;
    // The engine Process calls: the accepted one while blocks are meant for
    // the engine, else none.
    void UpdateEngine() noexcept;

    // ---- Written by Prepare and SetEngineWanted, read by Process ----
    ALGFX_AUDIO_FORMAT m_FormatIn;
    ALGFX_AUDIO_FORMAT m_FormatOut;
    // Framework format codes and bytes per frame (0 bytes: a format outside
    // the sample table, or no channel).
    uint32_t m_nPcmFormatIn = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t m_nPcmFormatOut = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t m_nFrameBytesIn = 0;
    uint32_t m_nFrameBytesOut = 0;
    bool m_bAccumulate = false;
    bool m_bEngineWanted = false;
    ChannelDescriptors m_BuffersIn;
    ChannelDescriptors m_BuffersOut;
    // Accumulate mode: the engine's output, added to the framework's after.
    std::vector<uint8_t> m_vAccumulateBuffer;
    // The facade's entry once the engine accepted the current layout.
    const AlgFxProcessEntry* m_pAcceptedEngine = nullptr;
    // What Process calls: m_pAcceptedEngine while m_bEngineWanted, else null.
    const AlgFxProcessEntry* m_pEngine = nullptr;
    size_t m_nMaxEngineFrames = 0;  // larger blocks are not handed to the engine
    ZelmEffectRecording* m_pRecorder = nullptr;
    CProcessTimerState* m_pActivityDetector = nullptr;
    // The detector's count of process calls, or a count nobody reads.
    std::atomic<uint32_t>* m_pActivityCount = &m_nUncountedCalls;
    std::atomic<uint32_t> m_nUncountedCalls{0};

    // ---- What a block needs beyond the engine call (the kRecording...
    // bits): 0 on the common path, so Process tests one word ----
    std::atomic<uint32_t> m_nExtra{0};

    // ---- Audio thread: the block the descriptors describe (see ForgetBlock) ----
    void* m_pDescribedIn = nullptr;
    void* m_pDescribedOut = nullptr;
    size_t m_nDescribedFrames = 0;

    // ---- Refused blocks: counted on the audio thread, taken by
    // TakeRefusalRun on a command thread ----
    std::atomic<uint32_t> m_nRefusedBlocks{0};
    std::atomic<uint32_t> m_nRefusedInRun{0};
    std::atomic<uint32_t> m_nRefusalRuns{0};
    uint32_t m_nTakenRuns = 0;  // command threads only
};

inline int32_t EffectAudioPath::ProcessEngine(audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
    // The framework hands the same buffers block after block: a block like
    // the last one the engine took goes straight to it.
    if (__builtin_expect(IsDescribed(pIn, pOut), 1))
        return CallEngine<true>();
    return ProcessEngineOther(pIn, pOut);
}

template <typename Step>
inline int32_t EffectAudioPath::Process(audio_buffer_t* pIn, audio_buffer_t* pOut,
                                        Step step) noexcept {
    // A plain block is one the step hands to the engine as it is: neither
    // recorded, copied nor added (accumulate mode describes its scratch
    // buffer, never the framework's output).
    if (__builtin_expect(CountAndTestPlain(pIn, pOut), 1))
        return step(pIn, pOut);
    return ProcessOther(pIn, pOut, RefTo(step));
}

inline int32_t EffectAudioPath::Process(audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
    // The template with ProcessEngine as the step, whose test the plain
    // block has passed already.
    if (__builtin_expect(CountAndTestPlain(pIn, pOut), 1))
        return CallEngine<false>();
    return ProcessOther(pIn, pOut, StepRef{&EngineStep, this});
}

}  // namespace OrvexFX
