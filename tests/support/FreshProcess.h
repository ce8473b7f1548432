// Runs part of a test in a process of its own: the test program is started
// again for this one test, so process-wide objects (the manager, the logger,
// the configuration source, loaded libraries) start fresh whether the
// program runs every test or ctest runs them one by one.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace zelmtest {

// In the new process: runs `body`, then `cleanup` (also after a failed
// ASSERT in `body`), prints the failures, exits 0 when there are none.
[[noreturn]] inline void RunBodyAndExit(const std::function<void()>& body,
                                        const std::function<void()>& cleanup) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter collect(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
        if (cleanup)
            cleanup();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (r.failed()) {
            ++failures;
            std::fprintf(stderr, "%s:%d: Failure\n%s\n",
                         r.file_name() != nullptr ? r.file_name() : "?", r.line_number(),
                         r.message());
        }
    }
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
}

// The test fails when `body` records a failure in the new process, and shows
// those failures. The new process ends without running destructors of
// objects made outside `body` (a fixture's): `cleanup` is for those.
inline void RunInFreshProcess(const std::function<void()>& body,
                              const std::function<void()>& cleanup = nullptr) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new program, not a fork of this one
    EXPECT_EXIT(RunBodyAndExit(body, cleanup), ::testing::ExitedWithCode(0), "");
}

}  // namespace zelmtest
