// The wrapper, the facade and the manager against the recording engine,
// which logs every call it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Alg/Shared/CDLAlgMeters.h"
#include "Alg/Shared/COrvexFXManager.h"
#include "Log/OrvexLog.h"
#include "support/EngineCallLog.h"
#include "support/ScopedLogLevel.h"
#include "unit/Log/CaptureLogOutput.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using zelmtest::CallField;

// A manager on an engine file given by path.
class TestManager : public COrvexFXManager {
  public:
    explicit TestManager(const std::string& path) : COrvexFXManager(path) {}
};

class EngineHost : public ::testing::Test {
  protected:
    void SetUp() override {
        // An engine still loaded from an earlier test keeps that test's calls.
        if (zelmtest::EngineCallLog earlier(ZELM_RECORDING_ENGINE); earlier.IsBound())
            earlier.Clear();
        m_pManager = std::make_unique<TestManager>(ZELM_RECORDING_ENGINE);
        // The log is bound after the manager has been constructed, when the engine file should be
        // loaded. The assertion ends the setup if binding failed, because the tests read their
        // results from this log.
        m_log = zelmtest::EngineCallLog(ZELM_RECORDING_ENGINE);
        ASSERT_TRUE(m_log.IsBound());
        m_pFx = m_pManager->CreateEffect("ZAM");
        ASSERT_TRUE(m_pFx);
    }

    // The enable words of every command 0 the engine received since the last
    // Clear ("0" or "1" each).
    std::string EnableWords() {
        std::string words;
        for (const std::string& line : m_log.Lines("ALGFX_SetCommand")) {
            if (CallField(line, "cmdId") != "0")
                continue;
            std::string bytes = CallField(line, "bytes");
            // The record is two 32-bit words, logged as 16 hex digits in memory order. The second
            // word is the enable flag, and the value 1 appears as 01000000. A record of another
            // length counts as "0".
            words += bytes.size() == 16 && bytes.substr(8) == "01000000" ? "1" : "0";
        }
        return words;
    }
    bool InitStereoFloat(uint32_t initType) { return m_pFx->Init(&m_format, &m_format, initType); }

    // Float samples in two channels: four bytes per sample times two channels gives the increment
    // of 8.
    ALGFX_AUDIO_FORMAT m_format{1, 0, 2, 48000, 32, 4, 8};
    // Members are destroyed in reverse order, so the fixture lets go of its facade before the
    // manager that created it. Keep the manager declared first.
    std::unique_ptr<TestManager> m_pManager;
    std::shared_ptr<IOrvexFX_Generic> m_pFx;
    zelmtest::EngineCallLog m_log;
};

TEST_F(EngineHost, InitPassesEffectNameFormatsAndMetersHandle) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    std::vector<std::string> inits = m_log.Lines("ALGFX_Initialize");
    ASSERT_EQ(inits.size(), 1u);
    // The handle is taken from the return value logged for ALGMETERS_Initialize and compared below
    // with the hMeters argument of ALGFX_Initialize, which shows that the facade passed on the
    // handle it was given. The at(0) call throws, and so fails the test, if no such call was
    // logged.
    std::string meters = CallField(m_log.Lines("ALGMETERS_Initialize").at(0), "ret");
    EXPECT_NE(meters, "0x0");
    EXPECT_EQ(CallField(inits[0], "effectName"), "ZAM");
    EXPECT_EQ(CallField(inits[0], "formatIn"), "1,0,2,48000,32,4,8");
    EXPECT_EQ(CallField(inits[0], "hMeters"), meters);
    EXPECT_EQ(CallField(inits[0], "r"), "0,0,0,0,0");
    // SetDevice reports success without sending a command. The empty command list also shows that
    // an Init with no earlier state replays nothing.
    EXPECT_TRUE(m_pFx->SetDevice(0x2));
    EXPECT_TRUE(m_log.Lines("ALGFX_SetCommand").empty());
}

TEST_F(EngineHost, EnableAndForceBypassCombineIntoCommandZero) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    m_log.Clear();
    // The steps build on each other, so their order matters. The engine is on when both the global
    // flag ("") and the ZAM2 flag are enabled and neither is bypassed. For example, clearing the
    // ZAM2 bypass in step six still gives '0', because the global bypass from step four holds
    // until step seven clears it.
    const struct {
        bool bypass;  // else Enable
        const char* name;
        bool flag;
        bool result;
        char engineEnabled;
    } steps[] = {
        {false, "", false, true, '0'},     {false, "ZAM2", true, true, '0'},
        {false, "", true, true, '1'},      {true, "", true, true, '0'},
        {false, "ZAM2", true, true, '0'},  {true, "ZAM2", false, true, '0'},
        {true, "", false, true, '1'},      {true, "ZAM2", true, true, '0'},
        {true, "ZAM2", false, true, '1'},  {false, "other", false, false, '1'},
        {true, "other", true, false, '1'},
    };
    for (const auto& s : steps) {
        bool ok =
            s.bypass ? m_pFx->SetForceBypassAlg(s.name, s.flag) : m_pFx->Enable(s.name, s.flag);
        EXPECT_EQ(ok, s.result) << (s.bypass ? "bypass " : "enable ") << s.name << s.flag;
        // The log is not cleared between steps, so the last word is the engine's current state. A
        // step refused for the unknown name "other" may send nothing and is then checked against
        // the word before it.
        std::string words = EnableWords();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back(), s.engineEnabled) << (s.bypass ? "bypass " : "enable ") << s.name;
    }
    EXPECT_TRUE(m_pFx->IsEnabled(""));
    EXPECT_TRUE(m_pFx->IsEnabled("ZAM2"));
    EXPECT_FALSE(m_pFx->IsEnabled("other"));
}

TEST_F(EngineHost, ReplayKeepsFacadeFlagsAndNeverFadesVolumeIn) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    ASSERT_TRUE(m_pFx->Enable("", false));
    ASSERT_TRUE(m_pFx->Enable("ZAM2", true));
    // The volume is set with noFadeIn false, so the 1 found in the replayed record below must come
    // from the replay itself.
    ASSERT_TRUE(m_pFx->SetSystemVolume(-6.0, false));
    m_log.Clear();
    // UpdateFormat sets the engine up again, and the facade then resends its state. The last
    // Enable turned ZAM2 on, yet the word sent must be 0, because the global flag set before it is
    // still off.
    ASSERT_TRUE(InitStereoFloat(eAlgInit_UpdateFormat));
    // Only the last Enable is replayed, and the global flag still holds.
    EXPECT_EQ(EnableWords(), "0");
    EXPECT_FALSE(m_pFx->IsEnabled(""));
    std::vector<std::string> volume;
    for (const std::string& line : m_log.Lines("ALGFX_SetCommand"))
        if (CallField(line, "cmdId") == "2")
            volume.push_back(line);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(CallField(volume[0], "volumeDB"), "-6");
    std::string bytes = CallField(volume[0], "bytes");
    // NoFadeIn is the last 32-bit word of the record, so its eight hex digits end the logged
    // bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "01000000");  // NoFadeIn
}

TEST_F(EngineHost, ProcessNeedsInitAndADescriptorPerChannel) {
    float in[4] = {0.5f, -0.5f, 0.25f, -0.25f};
    float out[4] = {};
    // Both channels share one interleaved array: the first descriptor starts at sample 0 and the
    // second at sample 1.
    std::vector<ALGFX_BUFFER> vin = {{1, &in[0], 2, 0}, {1, &in[1], 2, 0}};
    std::vector<ALGFX_BUFFER> vout = {{1, &out[0], 2, 0}, {1, &out[1], 2, 0}};
    EXPECT_FALSE(m_pFx->Process(vin, vout));
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    std::vector<ALGFX_BUFFER> oneChannel(vout.begin(), vout.begin() + 1);
    EXPECT_FALSE(m_pFx->Process(vin, oneChannel));
    // The facade itself must turn away both calls above, the one before Init and the one with a
    // single output descriptor for two channels. Neither may reach the engine.
    EXPECT_TRUE(m_log.Lines("ALGFX_Process").empty());
    ASSERT_TRUE(m_pFx->Process(vin, vout));
    // The recording engine copies its input to its output, so equal arrays show that both channels
    // went through.
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(in, in + 4));
}

TEST_F(EngineHost, MetersOfTheOwnAlgorithmReachTheEngine) {
    std::vector<std::shared_ptr<CDLAlgMeters>> none = m_pFx->GetMeters("other");
    // An unknown name gives a list with one null pointer, not an empty list, so a caller has to
    // test the element and not just the size.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0]);
    std::vector<std::shared_ptr<CDLAlgMeters>> own = m_pFx->GetMeters("ZAM2");
    ASSERT_EQ(own.size(), 1u);
    ASSERT_TRUE(own[0]);
    int32_t old = -1;
    EXPECT_TRUE(own[0]->Int_Set(5, 17));
    EXPECT_TRUE(own[0]->Int_GetAndReset(5, &old));
    EXPECT_EQ(old, 17);
    // Starting from -1 shows that the call really writes the old value. Index 6 has not been set
    // before, so the engine reports 0 for it.
    float f = -1;
    EXPECT_TRUE(own[0]->Float_GetAndSet(6, 2.5f, &f));
    EXPECT_EQ(f, 0.0f);
}

TEST_F(EngineHost, ReleaseUninitialisesEngineThenMeters) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    m_log.Clear();
    // This drops the facade and so triggers its teardown. The engine instance was initialised with
    // the meters handle, so it has to go before that handle is given back.
    m_pFx.reset();
    std::vector<std::string> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("ALGFX_Uninitialize", 0), 0u);
    EXPECT_EQ(lines[1].rfind("ALGMETERS_Uninitialize", 0), 0u);
}

// A meter object handed out keeps its meters handle: after the facade is
// gone it still reaches the engine, and the handle goes back to the engine
// only with the last copy.
TEST_F(EngineHost, MeterObjectOutlivesItsFacade) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    std::shared_ptr<CDLAlgMeters> meters = m_pFx->GetMeters("ZAM2").at(0);
    ASSERT_TRUE(meters);
    m_log.Clear();
    m_pFx.reset();
    std::vector<std::string> lines = m_log.Lines();
    // One line means that the meters handle was not released along with the facade, since the
    // meter object still holds it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ALGFX_Uninitialize", 0), 0u);
    EXPECT_TRUE(meters->Int_Set(3, 9));
    int32_t value = 0;
    EXPECT_TRUE(meters->Int_Get(3, &value));
    EXPECT_EQ(value, 9);
    m_log.Clear();
    meters.reset();
    lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ALGMETERS_Uninitialize", 0), 0u);
    // The engine's return value of 1 shows that it still accepted the handle at this late release.
    EXPECT_EQ(CallField(lines[0], "ret"), "1");
}

TEST_F(EngineHost, CallLogDescribesCallsButNotTheFrequentCommands) {
    ASSERT_TRUE(InitStereoFloat(eAlgInit_FullInit));
    zelmtest::ScopedLogLevel debugLevel(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG);
    ScopedCallRecording recording;
    zplatform::StartLogCapture();
    // The calls made by the first Init are cleared here, so the engine's log holds just what
    // follows.
    m_log.Clear();
    uint32_t raw = 0;
    // Commands 6, 10 and 7 must all reach the engine, but 7 alone may leave a line in the call
    // log. A frequent command that did leave one would take the place of rec[0] or rec[1] and fail
    // the checks below.
    for (uint32_t id : {6u, 10u, 7u})
        m_pFx->SetCommand(static_cast<EAlgCommand>(id), &raw, sizeof(raw));
    // The engine is made to fail one Init so that the failure text can be checked. The switch is
    // turned off again before the parameters are sent.
    m_log.SetFailure("ALGFX_Initialize", true);
    EXPECT_FALSE(InitStereoFloat(eAlgInit_FullInit));
    m_log.SetFailure("ALGFX_Initialize", false);
    std::vector<uint32_t> ids(200);
    std::vector<double> values(200);
    for (uint32_t i = 0; i < 200; ++i)
        ids[i] = 1000 + i, values[i] = i * 1.5;
    ASSERT_TRUE(m_pFx->SetParametersArray(200, ids.data(), values.data()));
    std::vector<zplatform::LogLine> log = zplatform::StopLogCapture();

    EXPECT_EQ(m_log.Lines("ALGFX_SetCommand").size(), 3u);  // all three reached the engine
    // The engine call log, without the facade's own construction lines.
    std::vector<std::string> rec;
    // A line is kept if it starts like a wrapper call or contains no space. The second rule
    // catches the parameter lines, such as "1000:0.00;1001:1.50;".
    for (const std::string& line : recording.Lines())
        if (line.rfind("ALGFX_", 0) == 0 || line.rfind("this ", 0) == 0 ||
            line.find(' ') == std::string::npos)
            rec.push_back(line);
    // At least four lines are needed: the command, the failed Init, the heading of the parameter
    // call and one line of parameters. Checking this first keeps the indexing below in range.
    ASSERT_GE(rec.size(), 4u);
    EXPECT_EQ(rec[0].substr(0, 21), "ALGFX_SetCommand this");
    EXPECT_EQ(rec[0].substr(rec[0].size() - 11), " AlgCmdId:7");
    EXPECT_EQ(rec[1].rfind("this ", 0), 0u);
    EXPECT_NE(rec[1].find(" ALGFX_Initialize InitType:FullInit Effect:ZAM FormatIn:"),
              std::string::npos);
    EXPECT_EQ(rec[1].substr(rec[1].size() - 7), " failed");
    EXPECT_EQ(rec[2].rfind("ALGFX_SetParametersArray this ", 0), 0u);
    std::string recorded, expected;
    for (size_t i = 3; i < rec.size(); ++i)
        recorded += rec[i];
    for (const std::string& line : CAlgFXWrapper::ParameterLines(ids.data(), values.data(), 200))
        expected += line;
    EXPECT_EQ(recorded, expected);

    // The debug log carries the same lines; the failure is an error after its
    // location line.
    std::vector<std::string> debug;
    for (const auto& line : log)
        if (line.text.rfind("ALGFX_", 0) == 0 || line.text.rfind("this ", 0) == 0 ||
            line.text.find(' ') == std::string::npos ||
            line.text.find(".cpp:") != std::string::npos)
            debug.push_back(line.text);
    // The debug log has one line more than the call log, the source location written before the
    // failure. It sits at index 1, so from there on debug[i + 1] matches rec[i].
    ASSERT_EQ(debug.size(), rec.size() + 1);
    EXPECT_EQ(debug[0], rec[0]);
    EXPECT_EQ(debug[1].rfind("Alg/Shared/CAlgFXWrapper.cpp:", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(debug.begin() + 2, debug.end()),
              std::vector<std::string>(rec.begin() + 1, rec.end()));
}

TEST(EngineLoad, ListsEveryEntryPointAndCopesWithoutDump) {
    zelmtest::ScopedLogLevel debugLevel(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG);
    std::vector<std::string> missing[2];
    for (int variant = 0; variant < 2; ++variant) {
        // The first variant is the full recording engine and the second is the one without
        // ALGFX_Dump.
        const char* path = variant == 0 ? ZELM_RECORDING_ENGINE : ZELM_NODUMP_ENGINE;
        zplatform::StartLogCapture();
        CAlgFXWrapper wrapper(path);
        std::vector<zplatform::LogLine> log = zplatform::StopLogCapture();
        ASSERT_TRUE(wrapper.IsLoaded());
        size_t listed = 0;
        // The constructor logs one line per entry point, made of this prefix, the entry point's
        // name and True or False. Cutting the prefix off below also removes the path, so the lists
        // of the two engines can be compared.
        const std::string prefix = std::string("CAlgFXWrapper::CAlgFXWrapper ") + path + " m_pfn";
        for (const auto& line : log) {
            if (line.text.rfind(prefix, 0) != 0)
                continue;
            ++listed;
            if (line.text.compare(line.text.size() - 6, 6, " False") == 0)
                missing[variant].push_back(line.text.substr(prefix.size()));
        }
        // The count is the same for both engines, because an entry point that was not found is
        // listed too.
        EXPECT_EQ(listed, 37u) << path;
        HALGFX h = 0;
        ALGFX_AUDIO_FORMAT f{1, 0, 1, 48000, 32, 4, 4};
        ASSERT_TRUE(wrapper.ALGFX_Initialize(&h, 0, "ZAM", &f, &f, 0));
        // The absent entry point makes this one call return false. Initialize, SetCommand and
        // Uninitialize must still work on the same engine.
        EXPECT_EQ(wrapper.ALGFX_Dump(h, 0), variant == 0);
        AlgGlobalEnableCmd cmd{1, 1};
        EXPECT_TRUE(wrapper.ALGFX_SetCommand(h, 0, &cmd, sizeof(cmd)));
        EXPECT_TRUE(wrapper.ALGFX_Uninitialize(h));
    }
    // The variants differ in ALGFX_Dump alone.
    auto dump = std::find(missing[1].begin(), missing[1].end(), "ALGFX_Dump False");
    ASSERT_NE(dump, missing[1].end());
    // Once this entry is removed, both lists must agree in content and order. The first list need
    // not be empty.
    missing[1].erase(dump);
    EXPECT_EQ(missing[1], missing[0]);
}

TEST(EngineLoad, ManagerWithoutEngineCreatesNoFacade) {
    zplatform::StartLogCapture();
    TestManager manager("/nonexistent/libzelm-dsp-a9.so");
    // The capture ends before CreateEffect is called, so the message must come from the manager's
    // construction.
    std::vector<zplatform::LogLine> log = zplatform::StopLogCapture();
    // The manager can still be constructed without an engine, and the failure reaches the caller
    // as a null facade.
    EXPECT_FALSE(manager.CreateEffect("ZAM"));
    bool reported = false;
    for (const auto& line : log)
        reported |=
            line.text == "COrvexFXManager::LoadLibrary failed: /nonexistent/libzelm-dsp-a9.so";
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace OrvexFX
