// A recording-layer source that includes a presets header. The recording
// layer does not use the presets layer, so its include folders do not hold
// the header: LayerIncludeFoldersRefuseSideways expects the compile to fail.
#include "Cross/PresetSet/PresetSet.h"
