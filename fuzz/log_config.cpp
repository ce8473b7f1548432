// The logger's configuration from outside: the input is the configuration
// file the logger loads at start; then one message per level goes through
// whatever outputs it enabled.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzTempFolder.h"
#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"

ZELM_FUZZ_TEMP_FOLDER("zelm-fuzz-log")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    const std::string path = zelmfuzz::TempFolder() + "/zelm_conf.ini";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size != 0)
        fwrite(data, 1, size, f);
    fclose(f);
    std::atomic<int32_t> levels[ORVEX_LOG_TAG_COUNT];
    OrvexLogImpl logger(levels, {path}, false);
    for (uint32_t level = ORVEX_LEVEL_VERBOSE; level <= ORVEX_LEVEL_ERROR; ++level)
        logger.Dispatch(level, kOrvexLogTagNames[ORVEX_LOG_FXModule], "fuzz %d %s");
    return 0;
}
