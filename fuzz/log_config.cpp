// The logger's configuration from outside: the input is configuration text
// as the logger loads it; then one message per level goes through whatever
// outputs it enabled (the file output included, its files under the
// temporary folder).
//
// One logger serves the whole run, so an input costs its load and its
// lines, not a logger's start. After each input the logger is back where it
// started (every level at 2, the Android log on, the other outputs off, the
// file output's file closed) and the temporary folder is empty: no input
// sees what an earlier one left. The standard streams' outputs keep their
// names but write to /dev/null, so an input that switches them on does not
// fill the fuzzer's own output.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzLog.h"
#include "FuzzTempFolder.h"
#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"

namespace {

std::atomic<int32_t> g_levels[OrvexFX::ORVEX_LOG_TAG_COUNT];
OrvexFX::OrvexLogImpl* g_logger = nullptr;

}  // namespace

ZELM_FUZZ_TEMP_FOLDER("zelm-fuzz-log")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    // Never destroyed: the file output's worker must outlive every input,
    // and the process ends without a last input to clean up after.
    g_logger = new OrvexFX::OrvexLogImpl(g_levels, {}, false);
    zelmfuzz::QuietStandardStreams(*g_logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    if (zelmfuzz::LeavesTempFolder(data, size))
        return 0;
    g_logger->LoadFromIniFile(std::string(reinterpret_cast<const char*>(data), size));
    for (uint32_t level = ORVEX_LEVEL_VERBOSE; level <= ORVEX_LEVEL_ERROR; ++level)
        g_logger->Dispatch(level, kOrvexLogTagNames[ORVEX_LOG_FXModule], "fuzz %d %s");
    zelmfuzz::ResetLogger(*g_logger, zelmfuzz::NamesFileOutput(data, size));
    zelmfuzz::EmptyTempFolder();
    return 0;
}
