/*
 * Copies a name into a fixed buffer and gives it to a running thread.
 */
#include "Shared/Utils/LibraryThread.h"

#include <pthread.h>
#include <string.h>

namespace OrvexFX {

void NameLibraryThread(std::thread& thread, const char* name) {
    char shortName[16] = {};
    // pthread_setname_np refuses a name longer than 15 characters instead of cutting it; the
    // zeroed last byte ends the copy.
    strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(thread.native_handle(), shortName);
}

}  // namespace OrvexFX
