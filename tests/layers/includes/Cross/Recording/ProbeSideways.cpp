// A layer below the presets layer's user, but not one the recording layer uses.
#include "Cross/PresetSet/ProbePreset.h"
#include "Log/ProbeFirstInclude.h"
