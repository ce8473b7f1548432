/*
 * Checks that OrvexFX_ZelmAudioCached remembers the state set through it and sends that state to
 * its inner facade again after an Init that rebuilds the engine. A fake inner facade turns calls
 * into text lines, and the fixture's Replay clears those lines, runs one Init and returns what
 * arrived. The expected lists therefore show both the content and the order of a replay. The last
 * three tests use the command and parameter caches directly, two of them through handlers that
 * note what is resent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Alg/Shared/OrvexFX_ZelmAudioCached.h"

namespace OrvexFX {
namespace {

// Inner facade that writes each call it receives as a line and answers with
// m_bResult.
class FakeFacade : public IOrvexFX_Generic {
  public:
    bool Init(const ALGFX_AUDIO_FORMAT*, const ALGFX_AUDIO_FORMAT*, uint32_t type) override {
        return Add("Init " + std::to_string(type));
    }
    bool Enable(const std::string& name, bool on) override {
        return Add("Enable '" + name + "' " + std::to_string(on));
    }
    // This query adds no line, so the expected lists stay the same however often the cached facade
    // asks.
    bool IsEnabled(const std::string&) override { return true; }
    bool SetSmoothingEnable(bool on) override { return Add("Smoothing " + std::to_string(on)); }
    bool Process(const std::vector<ALGFX_BUFFER>&, std::vector<ALGFX_BUFFER>&) override {
        return Add("Process");
    }
    bool SetParametersArray(uint32_t n, const uint32_t* ids, const double* values) override {
        std::string s = "Params";
        for (uint32_t i = 0; i < n; ++i)
            s += " " + std::to_string(ids[i]) + "=" + std::to_string(static_cast<int>(values[i]));
        return Add(s);
    }
    bool SetSystemVolume(double gain, bool noFadeIn) override {
        return Add("Volume " + std::to_string(static_cast<int>(gain)) + " " +
                   std::to_string(noFadeIn));
    }
    bool SetCommand(EAlgCommand id, const void* record, uint32_t size) override {
        std::string s = "Command " + std::to_string(id) + " size " + std::to_string(size);
        // The volume record holds a pointer to its gains. The fake follows that pointer at the
        // moment of the call, so the text shows what the pointer leads to during a replay and not
        // when the record was first sent.
        if (id == eAlgCmd_SystemVolumeChanged && size >= sizeof(AlgSystemVolumeChangedCmd)) {
            AlgSystemVolumeChangedCmd cmd;
            memcpy(&cmd, record, sizeof(cmd));
            for (uint32_t i = 0; i < cmd.m_nCount; ++i)
                s += " " + std::to_string(static_cast<int>(cmd.m_pVolumeDB[i]));
        } else if (size >= 4) {
            // Other records are shown by their first 32-bit word. The size is tested first, so a
            // shorter record is not read.
            uint32_t first;
            memcpy(&first, record, 4);
            s += " first " + std::to_string(first);
        }
        return Add(s);
    }
    std::vector<std::shared_ptr<CDLAlgMeters>> GetMeters(const std::string&) override { return {}; }
    bool SetForceBypassAlg(const std::string& name, bool on) override {
        return Add("Bypass '" + name + "' " + std::to_string(on));
    }
    bool Dump() override { return Add("Dump"); }
    bool SetDevice(uint32_t) override { return Add("Device"); }
    bool SetLogLevel(const std::string&, uint32_t) override { return Add("LogLevel"); }
    bool SetLogOutput(const std::string&, bool) override { return Add("LogOutput"); }
    std::set<std::string> GetAlgNames() override { return {"ZAM2"}; }

    bool Add(const std::string& line) {
        // The line is stored before the answer is given, so calls that the fake refuses show up as
        // well.
        m_vCalls.push_back(line);
        return m_bResult;
    }

    std::vector<std::string> m_vCalls;
    bool m_bResult = true;
};

class CachedFacade : public ::testing::Test {
  protected:
    // The calls the inner facade saw for one Init of the given type.
    std::vector<std::string> Replay(uint32_t initType) {
        m_pFake->m_vCalls.clear();
        // The result of Init is ignored on purpose, because some tests replay while the fake
        // refuses everything.
        m_cached.Init(nullptr, nullptr, initType);
        return m_pFake->m_vCalls;
    }
    void SetParams(std::vector<uint32_t> ids, std::vector<double> values) {
        ASSERT_TRUE(m_cached.SetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(),
                                                values.data()));
    }
    void SetRaw(uint32_t id, uint32_t first) {
        // Two words make a record of 8 bytes, which the fake writes as "size 8 first N".
        uint32_t record[2] = {first, 0};
        ASSERT_TRUE(m_cached.SetCommand(static_cast<EAlgCommand>(id), record, sizeof(record)));
    }

    // Members are initialised in the order of their declaration, and m_cached takes this pointer.
    // The fake has to stay above it.
    std::shared_ptr<FakeFacade> m_pFake = std::make_shared<FakeFacade>();
    OrvexFX_ZelmAudioCached m_cached{m_pFake};
};

TEST_F(CachedFacade, ReplaysParametersThenCommandsThenFacadeStateAfterEachFreshInit) {
    // The ids are passed as 7, 5 and the commands as 3, 0, yet both must be replayed in ascending
    // order. The facade calls below are also made in another order than the one in which they are
    // replayed.
    SetParams({7, 5}, {70, 50});
    SetRaw(3, 33);
    SetRaw(0, 1);
    ASSERT_TRUE(m_cached.SetForceBypassAlg("", false));
    ASSERT_TRUE(m_cached.SetSystemVolume(-6.0, false));
    ASSERT_TRUE(m_cached.SetSmoothingEnable(true));
    ASSERT_TRUE(m_cached.Enable("ZAM2", true));
    // The replay order is fixed: parameters, commands, then enable, smoothing, volume and bypass.
    // The volume was set with noFadeIn false but comes back as "Volume -6 1", so a rebuilt engine
    // gets it without a fade.
    const std::vector<std::string> expected = {
        "Params 5=50 7=70",
        "Command 0 size 8 first 1",
        "Command 3 size 8 first 33",
        "Enable 'ZAM2' 1",
        "Smoothing 1",
        "Volume -6 1",
        "Bypass '' 0",
    };
    // Types 0, 1 and 2 each bring the whole list again, so a replay does not use up the cache.
    for (uint32_t type : {0u, 1u, 2u}) {
        std::vector<std::string> calls = Replay(type);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "Init " + std::to_string(type));
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()), expected) << type;
    }
    // Type 3 resets states in an engine that keeps its settings, so nothing has to be sent again.
    EXPECT_EQ(Replay(3), std::vector<std::string>{"Init 3"});
    // A type beyond the known ones does not rebuild the engine either.
    EXPECT_EQ(Replay(9), std::vector<std::string>{"Init 9"});
}

TEST_F(CachedFacade, KeepsNewestValuesOnlyOfCacheableIds) {
    SetParams({5, 7}, {50, 70});
    // Id 7 is overwritten while id 5 keeps its value from the first call, so arrays are merged by
    // id and do not replace one another.
    SetParams({7}, {71});
    // Command 4 is accepted but is not a cacheable id, so it must be absent from the replay.
    SetRaw(4, 44);
    SetRaw(1, 10);
    SetRaw(1, 11);
    // A single Enable is remembered. The later call for ZAM2 replaces the global one, and just
    // that one is replayed.
    ASSERT_TRUE(m_cached.Enable("", false));
    ASSERT_TRUE(m_cached.Enable("ZAM2", true));
    EXPECT_EQ(Replay(0),
              (std::vector<std::string>{"Init 0", "Params 5=50 7=71", "Command 1 size 8 first 11",
                                        "Enable 'ZAM2' 1"}));
}

TEST_F(CachedFacade, NothingIsCachedFromRejectedCallsOrReplays) {
    EXPECT_EQ(Replay(0), std::vector<std::string>{"Init 0"});
    // An Init has already run above, so these refusals come from a configured engine and must
    // leave nothing behind. The refusals before the first Init, tested further down, are treated
    // differently.
    m_pFake->m_bResult = false;
    uint32_t id = 5;
    double value = 1;
    EXPECT_FALSE(m_cached.SetParametersArray(1, &id, &value));
    EXPECT_FALSE(m_cached.SetSystemVolume(-3, false));
    EXPECT_FALSE(m_cached.Enable("other", true));
    EXPECT_EQ(Replay(0), std::vector<std::string>{"Init 0"});
    // A failed Init still replays the cache; the replays themselves are not
    // cached a second time.
    m_pFake->m_bResult = true;
    SetParams({5}, {1});
    // This first replay sends the parameters through the inner facade. The second must again show
    // one Params line and nothing more.
    Replay(0);
    EXPECT_EQ(Replay(0), (std::vector<std::string>{"Init 0", "Params 5=1"}));
}

TEST_F(CachedFacade, EngineStateSetBeforeTheFirstInitReachesIt) {
    // Before any Init the engine has no instance and refuses every call; the
    // state must still reach the engine at its first configuration.
    m_pFake->m_bResult = false;
    EXPECT_FALSE(m_cached.SetForceBypassAlg("", true));
    EXPECT_FALSE(m_cached.Enable("ZAM2", false));
    m_pFake->m_bResult = true;
    // Both refused settings are kept, and they follow the usual replay order, enable before
    // bypass, though they were set the other way round.
    EXPECT_EQ(Replay(0), (std::vector<std::string>{"Init 0", "Enable 'ZAM2' 0", "Bypass '' 1"}));
}

TEST_F(CachedFacade, VolumeRecordIsDeepCopied) {
    {
        std::vector<double> gains = {-9.0, -4.0};
        AlgSystemVolumeChangedCmd cmd{2, 0, gains.data(), 2, 0};
        ASSERT_TRUE(m_cached.SetCommand(eAlgCmd_SystemVolumeChanged, &cmd, sizeof(cmd)));
        // The gains are overwritten and then freed before the replay. A cache that copied the
        // record but kept its pointer could not deliver -9 and -4.
        gains.assign(2, 0.0);
    }
    EXPECT_EQ(Replay(0),
              (std::vector<std::string>{
                  "Init 0", "Command 2 size " + std::to_string(sizeof(AlgSystemVolumeChangedCmd)) +
                                " -9 -4"}));
}

}  // namespace
}  // namespace OrvexFX

namespace OrvexFX {
namespace {

TEST(AlgFxCommandCache, VolumeRecordTooLongToCopyDropsTheOlderCopy) {
    struct Handler : IAlgFxCommandResendHandler {
        bool ResendSetCommand(EAlgCommand id, const void*, uint32_t) override {
            ids.push_back(id);
            return true;
        }
        std::vector<uint32_t> ids;
    } handler;
    // The handler is declared before the cache, which holds its address, and so outlives it.
    AlgFxCommandCache cache(&handler);
    std::vector<double> gains(AlgFxCommandCache::kMaxVolumeCount + 1, -1.0);
    AlgSystemVolumeChangedCmd cmd{2, 0, gains.data(), 1, 0};
    cache.Store(eAlgCmd_SystemVolumeChanged, &cmd, sizeof(cmd));
    // The first record had a count of 1 and could be copied. This one is one gain over the limit,
    // and resending the older volume in its place would restore an outdated value, so neither may
    // remain.
    cmd.m_nCount = static_cast<uint32_t>(gains.size());
    cache.Store(eAlgCmd_SystemVolumeChanged, &cmd, sizeof(cmd));
    // A second command shows that the callback did run, and that dropping the volume leaves other
    // entries alone.
    cache.Store(static_cast<EAlgCommand>(3), &cmd, 4);
    cache.RequestCacheCallback();
    EXPECT_EQ(handler.ids, std::vector<uint32_t>{3});
}

// Scattered ids in arrays of any order: the replay holds the newest value of
// each, in ascending id order, as a map would.
TEST(ParametersArrayCache, ReplaysNewestValuesInIdOrder) {
    struct Handler : IParametersArrayResendHandler {
        bool ResendSetParametersArray(uint32_t count, const uint32_t* pIds,
                                      const double* pValues) override {
            // The arrays are copied during the callback, and assign replaces what was there. If
            // the parameters came in several pieces, just the last would remain and the size check
            // would fail.
            ids.assign(pIds, pIds + count);
            values.assign(pValues, pValues + count);
            return true;
        }
        std::vector<uint32_t> ids;
        std::vector<double> values;
    } handler;
    ParametersArrayCache cache(&handler);
    std::map<uint32_t, double> model;
    uint32_t state = 12345;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint32_t> ids(100);
        std::vector<double> values(100);
        for (size_t i = 0; i < ids.size(); ++i) {
            // Unsigned arithmetic wraps, and the start value is fixed, so each run produces the
            // same sequence of ids.
            state = state * 1103515245u + 12345u;
            // The ids are multiples of 977 from 0 to 2930023. The 40 rounds store 4000 values
            // under at most 3000 different ids, so repeats are certain.
            ids[i] = (state >> 8) % 3000 * 977u;  // repeats, gaps, no order
            // The value tells which store it came from: round 3, index 5 gives 3005. An outdated
            // value can therefore not pass for the newest.
            values[i] = round * 1000 + static_cast<double>(i);
            model[ids[i]] = values[i];
        }
        cache.Store(static_cast<uint32_t>(ids.size()), ids.data(), values.data());
    }
    cache.RequestCacheCallback();
    ASSERT_EQ(handler.ids.size(), model.size());
    size_t i = 0;
    for (const auto& [id, value] : model) {
        EXPECT_EQ(handler.ids[i], id);
        EXPECT_EQ(handler.values[i], value);
        ++i;
    }
}

TEST(ParametersArrayCache, StopsTakingNewIdsWhenFullButKeepsUpdatingKnownOnes) {
    // No callback is requested in this test, so the cache needs no handler.
    ParametersArrayCache cache(nullptr);
    const uint32_t n = ParametersArrayCache::kMaxParameters + 1;
    std::vector<uint32_t> ids(n);
    std::vector<double> values(n, 1.0);
    for (uint32_t i = 0; i < n; ++i)
        ids[i] = i;
    cache.Store(n, ids.data(), values.data());
    EXPECT_EQ(cache.Size(), ParametersArrayCache::kMaxParameters);
    double v = 0;
    // The ids run from 0 to n - 1, one more than the cache holds, so the last one is left out and
    // the earlier ones stay.
    EXPECT_FALSE(cache.Find(n - 1, &v));
    uint32_t known = 7;
    double newer = 2.0;
    // The cache is full at this point, but id 7 is already in it, so its value can still be
    // replaced.
    cache.Store(1, &known, &newer);
    ASSERT_TRUE(cache.Find(7, &v));
    EXPECT_EQ(v, 2.0);
}

}  // namespace
}  // namespace OrvexFX
