// The benchmarks' main: the library's log lines would drown the report.
#pragma once

#include <benchmark/benchmark.h>

#include "zplatform/HostControl.h"

#define ZELM_BENCH_MAIN()                    \
    int main(int argc, char** argv) {        \
        zplatform::SetLogEcho(false);        \
        benchmark::Initialize(&argc, argv);  \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown();               \
        return 0;                            \
    }
