// Link-time stand-in for liblog.so where the target has none (a Debian cross
// build): the functions the library and the engine's support library call,
// as the real <android/log.h> declares them. Never loaded: on a device the
// platform's liblog answers.
#include <android/log.h>
#include <errno.h>

int __android_log_write(int, const char*, const char*) {
    return -ENOSYS;
}

int __android_log_print(int, const char*, const char*, ...) {
    return -ENOSYS;
}

int __android_log_vprint(int, const char*, const char*, va_list) {
    return -ENOSYS;
}
