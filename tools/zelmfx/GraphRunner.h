// zelmfx graph's runner: the effects of a scenario created through the
// library's AELI record as the audio framework creates them (the master on
// the primary output, session effects as its slaves, the stream-type
// watcher, voice capture effects and the voice proxy), its steps executed at
// their times, audio run through every effect that plays, and per step the
// printout of what changed (GraphPrinter): each effect's modes, tags and
// enable state, what its audio did and its meters, and the client-pipe
// messages that went out.
//
// Time is simulated: a step's time is its place in the stream, audio moves
// in blocks and the printout carries no clock, address or path. The run is
// paced to real time (--speed) only because the library's session activity
// is measured in real time (a stop is seen one to two periods after the
// last block); every observation is attributed to the step it follows, so
// the printout is the same on every run.
#pragma once

#include <hardware/audio_effect.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AidlHost.h"
#include "EffectLibrary.h"
#include "GraphPrinter.h"
#include "GraphScript.h"
#include "Shared/IPC/CMsgBase.h"

namespace zelmfx {

struct GraphEffect;

struct GraphOptions {
    std::string script;
    std::string lib;
    std::string presets;
    long long block = 256;
    double speed = 1.0;
    std::string host = "legacy";  // or "aidl": through the adapter and its framework emulation
    std::string aidlLayout = "whole";
    long long aidlVersion = 3;
};

class GraphRunner {
  public:
    using Clock = std::chrono::steady_clock;

    explicit GraphRunner(const GraphOptions& o);
    ~GraphRunner();
    int Run();

  private:
    bool Open();
    bool Execute(const GraphStep& s);
    bool Create(const GraphStep& s);
    bool Release(const std::string& name);
    bool Play(const GraphStep& s);
    bool Send(const GraphStep& s);
    bool Tracks(const GraphStep& s);
    GraphEffect* Find(const std::string& name, const GraphStep& s);
    // Runs audio up to the simulated time `until`, paced to real time.
    void Advance(double until);
    void FeedBlock(GraphEffect& e);
    void ReadPipe();
    void WaitQuiet();
    void PrintControl(bool all);
    void PrintInterval(bool all);
    void Out(const std::string& text) {
        std::printf("%s %s\n", GraphStamp(m_stepTime).c_str(), text.c_str());
    }
    void Report(const std::string& what, const CommandResult& r) {
        Out("  " + what + ": " + FormatResult(r));
        m_bOk = r.Ok() && m_bOk;
    }

    const GraphOptions& m_o;
    EffectLibrary m_lib;
    // With --host aidl the effects are reached through the adapter: its
    // framework emulation dressed as an AELI record.
    std::unique_ptr<zelmaidl::AidlHost> m_aidl;
    const audio_effect_library_t* m_rec = nullptr;
    std::vector<std::unique_ptr<GraphEffect>> m_vEffects;
    int32_t m_primaryIo = 0;
    double m_stepTime = 0.0;
    uint64_t m_nBlock = 0;  // blocks played so far
    size_t m_block = 256;
    Clock::time_point m_start;
    std::vector<float> m_demo;  // the demo signal, stereo
    // The client pipe the companion application would read.
    std::string m_pipeDir, m_pipePath, m_pipeDevicePath;
    int m_pipeFd = -1;
    OrvexFX::CFrameReader m_reader;
    Clock::time_point m_lastMessage;
    bool m_bOk = true;
};

}  // namespace zelmfx
