// Writes the seed corpus of fuzz_tuning_execute: the tuning protocol's
// requests (TuningExamples.h) on the stream road, with every effect and the
// presets loaded, and property passes as the property road's users set
// them.
//
//   fuzz_tuning_execute_seeds OUT_DIR [PRESET_FILE]   (PRESET_FILE unused)
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFiles.h"
#include "TuningExamples.h"
#include "TuningExecuteInput.h"

namespace {

using namespace zelmfuzz;

constexpr uint8_t kAllEffects = kEffectMask;

// "orvex.action", then one value per action: as a device's shell sets them.
const zelmfuzz::TuningExample kPropertyPasses[] = {
    {"props_param", "param\n257=4.5,1=-2"},
    {"props_modes", "soundmode,outputmode,customoutputmode\n2\n1\n2 4"},
    {"props_tags", "set_tag_ex,get_param_array\n[2:-1][0x1,0xF0]\n257"},
    {"props_logs", "loglevel,logoutput\nORVEX_LOG_Preset=0,ORVEX_LOG_ALL=2\nANDROID_LOG=1"},
    {"props_load",
     std::string("loadpreset,set_recording\n") + zelmfuzz::kExamplePresetPath + "\n0"},
    {"props_dump", ""},
};

bool WriteSeed(const std::string& dir, const std::string& name, uint8_t choice,
               const std::string& bytes) {
    return zelmfuzz::WriteWholeFile(dir + "/" + name,
                                    std::string(1, static_cast<char>(choice)) + bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s OUT_DIR [PRESET_FILE]\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const zelmfuzz::TuningExample& example : zelmfuzz::TuningExamples())
        ok = WriteSeed(argv[1], example.name, kAllEffects | kEffectsLoadPresets, example.bytes) &&
             ok;
    // One without presets and with the main effect alone.
    ok = WriteSeed(argv[1], "main_only", 0x01, "param 1 1.0\nget_param_array 1\n") && ok;
    for (const zelmfuzz::TuningExample& pass : kPropertyPasses)
        ok = WriteSeed(argv[1], pass.name, kAllEffects | kEffectsLoadPresets | kPropertyRoad,
                       pass.bytes) &&
             ok;
    return ok ? 0 : 1;
}
