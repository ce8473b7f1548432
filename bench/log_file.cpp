// The log file output: how many lines per second it writes, and how long a
// caller spends in a log call while 4 threads log a burst of 10,000 lines
// (the callers never wait for the file: lines beyond 1000 pending are
// dropped, and the count of dropped lines is reported beside the times).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Log/OrvexLog.h"
#include "Log/OrvexLogImpl.h"
#include "unit/Alg/Shared/OrvexInterprocess/GateMessage.h"

namespace {

using OrvexFX::OrvexLogImpl;

const char* kModule = "ORVEX_LOG_FXModule";

std::string TempFile() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zelm_bench_XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
        return std::string();
    return pattern + "/bench.log";
}

size_t CountLines(const std::string& path) {
    std::ifstream in(path);
    return static_cast<size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// A logger whose only output is the file.
struct FileLogger {
    std::atomic<int32_t> levels[OrvexFX::ORVEX_LOG_TAG_COUNT];
    OrvexLogImpl log{levels, {}, false};
    std::string path = TempFile();
    FileLogger() {
        log.SetLogOutput(("FILE_LOG://" + path).c_str(), true, false);
        log.SetLogOutput("ANDROID_LOG", false, false);
        log.GetFileOutput().Drain();
    }
    ~FileLogger() {
        log.SetLogOutput("FILE_LOG", false, false);
        log.GetFileOutput().Drain();
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }
};

// Lines per second the worker writes to the file: the worker is held while
// 1000 lines (what fits) are queued, and the time runs from its release
// until all of them are in the file.
void BM_FileLinesPerSecond(benchmark::State& state) {
    FileLogger logger;
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto gate = std::make_shared<OrvexFX::OrvexInterprocess::GateMessage>();
        logger.log.GetFileOutput().GetQueue().Enqueue(gate);
        gate->WaitStarted();
        for (int i = 0; i < 1000; ++i)
            logger.log.Dispatch(OrvexFX::ORVEX_LEVEL_INFO, kModule, text.c_str());
        state.ResumeTiming();
        gate->Release();
        logger.log.GetFileOutput().Drain();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["lines_in_file"] = static_cast<double>(CountLines(logger.path));
}
BENCHMARK(BM_FileLinesPerSecond)->Arg(40)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// One thread logging as fast as it can: the cost of a call while the worker
// writes (lines beyond what fits are dropped, as in production).
void BM_LogCall(benchmark::State& state) {
    FileLogger logger;
    for (auto _ : state)
        logger.log.Dispatch(OrvexFX::ORVEX_LEVEL_INFO, kModule,
                            "a line of about the usual length, with a number 12345");
}
BENCHMARK(BM_LogCall)->UseRealTime();

// Times every call of 4 threads making 2,500 calls each; adds the worst,
// the 99.9th percentile and the count of calls over 100 us to the counters.
template <typename Call>
void TimeBurst(benchmark::State& state, Call call) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    std::vector<std::vector<double>> times(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<double>& mine = times[static_cast<size_t>(t)];
            mine.reserve(kEach);
            for (int i = 0; i < kEach; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                call();
                auto t1 = std::chrono::steady_clock::now();
                mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::vector<double> all;
    for (const auto& v : times)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    state.counters["worst_call_us"] = std::max(state.counters["worst_call_us"].value, all.back());
    state.counters["p999_call_us"] =
        std::max(state.counters["p999_call_us"].value, all[all.size() * 999 / 1000]);
    state.counters["over_100us"] +=
        static_cast<double>(all.end() - std::upper_bound(all.begin(), all.end(), 100.0));
}

// 4 threads log 2,500 lines each (10,000 lines) as fast as they can, with
// the file as the only output.
void BM_BurstCallTimes(benchmark::State& state) {
    double dropped = 0;
    for (auto _ : state) {
        FileLogger logger;
        TimeBurst(state, [&logger] {
            logger.log.Dispatch(OrvexFX::ORVEX_LEVEL_INFO, kModule,
                                "a line of about the usual length, with a number 12345");
        });
        logger.log.GetFileOutput().Drain();
        dropped += 10000.0 - static_cast<double>(CountLines(logger.path));
    }
    state.counters["over_100us"] /= static_cast<double>(state.iterations());
    state.counters["dropped_per_burst"] = dropped / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BurstCallTimes)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same burst timing a call that only formats the line into a buffer of
// its own (about the same work, nothing shared): what the machine itself
// adds, such as preemption on a loaded host, to read the figures above
// against.
void BM_BurstBaseline(benchmark::State& state) {
    for (auto _ : state) {
        TimeBurst(state, [] {
            char line[1152];
            snprintf(line, sizeof(line), "%s %d %d %s %s %s\n", "12-23 06:55:59:126", 1234, 5678,
                     "INFO:", kModule, "a line of about the usual length, with a number 12345");
            benchmark::DoNotOptimize(line);
        });
    }
    state.counters["over_100us"] /= static_cast<double>(state.iterations());
}
BENCHMARK(BM_BurstBaseline)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

ZELM_BENCH_MAIN()
