// Clang thread-safety attributes (checked by the clang build with
// -Wthread-safety; other compilers see nothing). The analysis cannot follow
// a recursive mutex taken twice on one thread, so operations that may run
// with their lock already held carry no EXCLUDES.
#pragma once

#if defined(__clang__)
#define ZELM_THREAD_ATTR(x) __attribute__((x))
#else
#define ZELM_THREAD_ATTR(x)
#endif

#define ZELM_CAPABILITY(name) ZELM_THREAD_ATTR(capability(name))
#define ZELM_SCOPED_CAPABILITY ZELM_THREAD_ATTR(scoped_lockable)
#define ZELM_GUARDED_BY(m) ZELM_THREAD_ATTR(guarded_by(m))
#define ZELM_PT_GUARDED_BY(m) ZELM_THREAD_ATTR(pt_guarded_by(m))
#define ZELM_REQUIRES(...) ZELM_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define ZELM_ACQUIRE(...) ZELM_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define ZELM_RELEASE(...) ZELM_THREAD_ATTR(release_capability(__VA_ARGS__))
#define ZELM_EXCLUDES(...) ZELM_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define ZELM_TRY_ACQUIRE(...) ZELM_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define ZELM_RETURN_CAPABILITY(x) ZELM_THREAD_ATTR(lock_returned(x))
// For a correct pattern the analysis cannot follow; each use says why (none
// needs it today: a lambda run inside a locked scope says ZELM_REQUIRES).
#define ZELM_NO_THREAD_SAFETY_ANALYSIS ZELM_THREAD_ATTR(no_thread_safety_analysis)
