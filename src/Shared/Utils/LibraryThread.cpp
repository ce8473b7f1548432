#include "Shared/Utils/LibraryThread.h"

#include <pthread.h>
#include <string.h>

namespace OrvexFX {

void NameThisThread(const char* name) {
    char shortName[16] = {};
    strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace OrvexFX
