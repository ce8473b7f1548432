// A layer below the presets layer's user, but not one the recording layer uses.
#include "Log/ProbeFirstInclude.h"
#include "Cross/PresetSet/ProbePreset.h"
