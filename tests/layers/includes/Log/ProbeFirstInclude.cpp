// An upward include as the file's first include.
#include "Shared/CAPOContainer.h"
