// A runtime-layer source that reaches up into the front end. The layer link
// check must refuse it: LayerLinkRefusesUpward (tests/CMakeLists.txt) links
// it as the runtime layers are linked and expects the undefined reference.
#include "Shared/CAPOContainer.h"

namespace OrvexFX {

size_t LayerProbeEffectCount() {
    return CAPOContainer::Instance().GetAPOCount();
}

}  // namespace OrvexFX
