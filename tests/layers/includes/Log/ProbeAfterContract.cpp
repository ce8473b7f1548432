// An upward include right after a header that is no layer's (the engine contract).
#include "AlgFxApi.h"
#include "Shared/CAPOContainer.h"
