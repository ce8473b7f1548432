// The recording engine is what host-side tests see the engine through, so
// its log must be exact and its audio copy faithful.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlgFxApi.h"
#include "RecordingEngine.h"

namespace {

// Loads the recording engine as a shared library, resolves its entry points by name and drives
// them as a host would. The engine writes a text line for each engine call; the main test makes a
// fixed sequence of calls, checks their results as it goes, and then compares the log by position.
// The log lives in the library, so SetUp clears it before a test begins. A second test, without
// the fixture, checks which symbols another build exports.
class RecordingEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW reports unresolved functions here instead of at a later call; RTLD_LOCAL keeps
        // this build's symbols from serving other libraries, which may export the same names.
        m_lib = dlopen(ZELM_RECORDING_ENGINE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
        Sym(m_init, "ALGFX_Initialize");
        Sym(m_uninit, "ALGFX_Uninitialize");
        Sym(m_process, "ALGFX_Process");
        Sym(m_setCmd, "ALGFX_SetCommand");
        Sym(m_setParams, "ALGFX_SetParametersArray");
        Sym(m_metersInit, "ALGMETERS_Initialize");
        Sym(m_intGetAndReset, "ALGMETERS_Int_GetAndReset");
        Sym(m_getLog, "ZELMREC_GetLog");
        Sym(m_clear, "ZELMREC_Clear");
        Sym(m_setFailure, "ZELMREC_SetFailure");
        m_clear();
    }
    void TearDown() override {
        if (m_lib != nullptr)
            dlclose(m_lib);
    }
    // F is deduced from the member passed in. dlsym knows nothing of signatures, so that member's
    // declared type must match the export.
    template <typename F>
    void Sym(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(m_lib, name));
        ASSERT_NE(f, nullptr) << name;
    }
    std::vector<std::string> Lines() {
        // The first call only asks for the length; the second passes one byte more, for the
        // terminator that the string's storage already has room for.
        std::string text(m_getLog(nullptr, 0), '\0');
        m_getLog(&text[0], static_cast<uint32_t>(text.size() + 1));
        std::vector<std::string> lines;
        size_t start = 0;
        // Only text closed by a newline counts as a line: "a\nb" yields just "a".
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.push_back(text.substr(start, nl - start));
        }
        return lines;
    }

    void* m_lib = nullptr;
    PFN_ALGFX_Initialize m_init = nullptr;
    PFN_ALGFX_Uninitialize m_uninit = nullptr;
    PFN_ALGFX_Process m_process = nullptr;
    PFN_ALGFX_SetCommand m_setCmd = nullptr;
    PFN_ALGFX_SetParametersArray m_setParams = nullptr;
    PFN_ALGMETERS_Initialize m_metersInit = nullptr;
    PFN_ALGMETERS_Int_GetAndReset m_intGetAndReset = nullptr;
    PFN_ZELMREC_GetLog m_getLog = nullptr;
    PFN_ZELMREC_Clear m_clear = nullptr;
    PFN_ZELMREC_SetFailure m_setFailure = nullptr;
};

TEST_F(RecordingEngineTest, RecordsCallsInOrderAndCopiesAudio) {
    HALGMETERS meters = m_metersInit(0, 0, 0);
    ASSERT_NE(meters, 0u);
    ALGFX_AUDIO_FORMAT fmt{1, 1, 2, 48000, 16, 2, 4};
    HALGFX h = 0;
    ASSERT_EQ(m_init(&h, 0, "ZAM", &fmt, &fmt, meters, 0, 0, 0, 0, 0), 1);
    HALGFX first = h;
    // Initialising again with the handle in place keeps it.
    ASSERT_EQ(m_init(&h, 2, "ZAM", &fmt, &fmt, meters, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(h, first);

    const uint32_t ids[] = {5, 7};
    const double values[] = {1.5, -0.25};
    EXPECT_EQ(m_setParams(h, ids, values, 2), 1);
    const double gains[] = {-6.0, 0.5};
    // The struct holds a pointer, so its logged bytes differ between runs; only the leading field,
    // 2 as 02000000, is compared below.
    AlgSystemVolumeChangedCmd vol{2, 0, gains, 2, 1};
    EXPECT_EQ(m_setCmd(h, eAlgCmd_SystemVolumeChanged, &vol, sizeof(vol)), 1);
    AlgGlobalEnableCmd en{1, 1};
    EXPECT_EQ(m_setCmd(h, eAlgCmd_GlobalEnable, &en, sizeof(en)), 1);

    std::vector<int16_t> in = {1, -2, 3, -4, 5, -6}, out(6, 0);
    // Interleaved stereo: the first buffer starts at sample 0 (1, 3, 5), the second at sample 1
    // (-2, -4, -6).
    ALGFX_BUFFER bin[2] = {{1, &in[0], 3, 0}, {1, &in[1], 3, 0}};
    ALGFX_BUFFER bout[2] = {{1, &out[0], 3, 0}, {1, &out[1], 3, 0}};
    EXPECT_EQ(m_process(h, bin, bout, 0), 1);
    EXPECT_EQ(out, in);
    // Starts at -1 so that the 3 can only come from the call, counting the three frames processed.
    int32_t frames = -1;
    EXPECT_EQ(m_intGetAndReset(meters, 0, &frames), 1);
    EXPECT_EQ(frames, 3);

    // A forced failure must still be logged, with ret=0.
    m_setFailure("ALGFX_SetCommand", 1);
    EXPECT_EQ(m_setCmd(h, 7, nullptr, 0), 0);
    m_setFailure("ALGFX_SetCommand", 0);
    EXPECT_EQ(m_uninit(h), 1);
    EXPECT_EQ(m_uninit(h), 0);

    char hs[32];
    snprintf(hs, sizeof(hs), "0x%lx", static_cast<unsigned long>(h));
    const std::string H = hs;
    char ms[32];
    snprintf(ms, sizeof(ms), "0x%lx", static_cast<unsigned long>(meters));
    const std::string M = ms;
    auto lines = Lines();
    // ZELMREC calls add no lines. Stopping here on a mismatch protects the indexing below.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "ALGMETERS_Initialize a=0 b=0 c=0 ret=" + M);
    EXPECT_EQ(lines[1],
              "ALGFX_Initialize phAlg=0x0 initType=0 effectName=ZAM formatIn=1,1,2,48000,16,2,4 "
              "formatOut=1,1,2,48000,16,2,4 hMeters=" +
                  M + " r=0,0,0,0,0 hAlg=" + H + " ret=1");
    // rfind from position 0 is a prefix test. phAlg shows the handle as it was before the call,
    // hence 0x0 in the first initialisation.
    EXPECT_EQ(lines[2].rfind("ALGFX_Initialize phAlg=" + H + " initType=2 effectName=", 0), 0u);
    EXPECT_EQ(lines[3],
              "ALGFX_SetParametersArray hAlg=" + H + " count=2 params=5:1.5;7:-0.25; ret=1");
    EXPECT_NE(lines[4].find("cmdId=2 size=" + std::to_string(sizeof(vol)) + " bytes=02000000"),
              std::string::npos);
    EXPECT_NE(lines[4].find(" volumeDB=-6,0.5 ret=1"), std::string::npos);
    EXPECT_EQ(lines[5],
              "ALGFX_SetCommand hAlg=" + H + " cmdId=0 size=8 bytes=0100000001000000 ret=1");
    EXPECT_EQ(lines[6].rfind("ALGFX_Process hAlg=" + H + " reserved=0 channels=2 in=1:0x", 0), 0u);
    EXPECT_EQ(lines[7], "ALGMETERS_Int_GetAndReset hMeters=" + M + " id=0 old=3 ret=1");
    EXPECT_EQ(lines[8], "ALGFX_SetCommand hAlg=" + H + " cmdId=7 size=0 bytes=null ret=0");
    EXPECT_EQ(lines[10], "ALGFX_Uninitialize hAlg=" + H + " ret=0");
}

TEST(RecordingEngineVariant, NoDumpBuildLacksOnlyDump) {
    void* lib = dlopen(ZELM_NODUMP_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_EQ(dlsym(lib, "ALGFX_Dump"), nullptr);
    EXPECT_NE(dlsym(lib, "ALGFX_Process"), nullptr);
    dlclose(lib);
}

}  // namespace
