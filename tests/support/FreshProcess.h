// Runs part of a test in a process of its own: the test program is started
// again for this one test, so process-wide objects (the manager, the logger,
// the configuration source, loaded libraries) start fresh whether the
// program runs every test or ctest runs them one by one.
//
// Where the program cannot start itself (under qemu-user without binfmt)
// the part runs in a fork of this process instead: fresh under ctest, which
// runs each test in a process of its own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    // A normal end, as at the end of any test program: process-wide objects
    // are destroyed and their threads joined.
    std::exit(failures == 0 ? 0 : 1);
}

// Whether this program can start itself again (tried once).
inline bool CanStartAgain() {
    static const bool can = [] {
        const pid_t pid = fork();
        if (pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            char self[] = "/proc/self/exe";
            char list[] = "--gtest_list_tests";
            char none[] = "--gtest_filter=-*";
            char* argv[] = {self, list, none, nullptr};
            execv(self, argv);
            _exit(127);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

// The test fails when `body` records a failure in the new process, and shows
// those failures. The new process ends without running the destructors of
// objects made outside `body` (a fixture's, the test's): `cleanup` is for
// those.
inline void RunInFreshProcess(const std::function<void()>& body,
                              const std::function<void()>& cleanup = nullptr) {
    // "threadsafe": a new program, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, CanStartAgain() ? "threadsafe" : "fast");
    EXPECT_EXIT(RunBodyAndExit(body, cleanup), ::testing::ExitedWithCode(0), "");
}

}  // namespace zelmtest
