// Counts what a real-time thread must never do. A program that links
// AudioPathInterposers.cpp has its global allocation functions replaced
// (operator new and delete; malloc, calloc and realloc where no sanitizer
// owns them) and pthread_mutex_lock and pthread_mutex_trylock (where
// ThreadSanitizer does not own them). Each call is counted while the thread
// that makes it is armed: the armed thread itself (ArmThisThread), or every
// thread of a name (ArmThreadsNamed). Counts are kept for the whole program.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZELM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELM_TEST_TSAN 1
#endif
#endif

namespace zelmtest {

// Counts from zero the calls the calling thread makes from now on, until
// DisarmThisThread.
void ArmThisThread();
void DisarmThisThread();
// Counts from zero the calls every thread named `name` (as prctl names it)
// makes from now on, until DisarmThreadsNamed. The name must outlive it.
void ArmThreadsNamed(const char* name);
void DisarmThreadsNamed();

// What the armed threads did since they were armed.
unsigned Allocations();
unsigned Locks();

// While non-zero, operator new on an armed thread throws std::bad_alloc once
// the allocations reach this count.
void FailAllocationAt(unsigned count);

}  // namespace zelmtest
