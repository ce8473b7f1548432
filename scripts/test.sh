#!/usr/bin/env bash
# The project's test command. Stages, in this order:
#   format   clang-format check of every C++ source (scripts/format.sh --check)
#   host     GCC build with tools, tests and benchmarks, each layer linked on
#            its own against the layers below it; ctest
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer build; ctest
#   tsan     clang with libc++ (the device's C++ runtime) instead of
#            libstdc++, ThreadSanitizer and -Wthread-safety (the lock
#            annotations, as errors); ctest
#   armhf    armhf build; ctest under qemu-arm
#   aarch64  the library for aarch64 in its device form, checked as device
#            (armhf already runs the tests on an ARM target under qemu;
#            ZELM_TEST_AARCH64_TESTS=1 also builds and runs them there)
#   device   the library for armhf in its device form (compiled against
#            Debian's Android log header); both ARM device libraries checked:
#            NEEDED, no run path, exports, every C-library import present in
#            bionic at API 26; scripts/device-package.sh lays out their files
#   fuzz     every fuzz target, sharing one time budget (ZELM_FUZZ_SECONDS)
#   bench    each benchmark once, briefly (figures not judged)
# Stops at the first failing stage. The last line is "N passed, N failed"
# over every ctest run, counted from ctest's JUnit reports.
#
# ZELM_TEST_STAGES="host asan ..." runs only the named stages; "quick" stands
# for "host asan" (day-to-day work); default: all. ZELM_JOBS caps parallel
# jobs.
# Build folders live under build-test/ (ZELM_TEST_BUILD_ROOT to move them).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh

ALL_STAGES="format host asan tsan armhf aarch64 device fuzz bench"
STAGES=" ${ZELM_TEST_STAGES:-$ALL_STAGES} "
STAGES="${STAGES// quick / host asan }"
for s in $STAGES; do
    case " $ALL_STAGES " in
        *" $s "*) ;;
        *)
            echo "error: unknown stage $s (stages: quick $ALL_STAGES)" >&2
            exit 2
            ;;
    esac
done
FUZZ_SECONDS="${ZELM_FUZZ_SECONDS:-90}"
JOBS="$(jobs_count)"
B="${ZELM_TEST_BUILD_ROOT:-$ROOT/build-test}"
mkdir -p "$B"
COUNTS="$B/ctest-counts"
: >"$COUNTS"
SUMMARY=()
START=$SECONDS

# Tests do not print the library's log lines unless asked.
export ZELM_LOG_ECHO="${ZELM_LOG_ECHO:-0}"

summary() {
    local passed=0 failed=0 p f
    while read -r p f; do
        passed=$((passed + p))
        failed=$((failed + f))
    done <"$COUNTS"
    echo
    echo "==== summary ===="
    local line
    for line in "${SUMMARY[@]}"; do echo "  $line"; done
    echo "  total time $((SECONDS - START)) s on $JOBS cores"
    echo "$passed passed, $failed failed"
}

want() {
    case " $STAGES " in *" $1 "*) return 0 ;; *) return 1 ;; esac
}

# Runs one stage in a subshell with errexit in force, times it and stops
# everything on failure.
stage() {
    local name="$1"
    shift
    [ "$name" = packages ] || want "$name" || return 0
    echo
    echo "==== stage $name: $* ===="
    local t0=$SECONDS rc=0
    set +e
    (set -e; "$@")
    rc=$?
    set -e
    local took=$((SECONDS - t0))
    if [ "$rc" -ne 0 ]; then
        SUMMARY+=("$(printf '%-8s FAILED after %4d s' "$name" "$took")")
        echo "==== stage $name FAILED (exit $rc) ===="
        summary
        exit 1
    fi
    SUMMARY+=("$(printf '%-8s ok     %4d s' "$name" "$took")")
    echo "==== stage $name ok (${took} s) ===="
}

# ctest in DIR; adds its counts (from ctest's JUnit report) to the summary.
# Fails when a test fails or when no test ran.
run_ctest() {
    local dir="$1"
    shift
    local junit="$dir/ctest-junit.xml" rc=0
    rm -f "$junit"
    set +e
    ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 900 \
        --output-junit "$junit" "$@"
    rc=$?
    set -e
    if [ ! -s "$junit" ]; then
        echo "error: ctest wrote no report in $dir" >&2
        return 1
    fi
    local total failed skipped disabled
    total="$(junit_count tests "$junit")"
    failed="$(junit_count failures "$junit")"
    skipped="$(junit_count skipped "$junit")"
    disabled="$(junit_count disabled "$junit")"
    if [ "$total" -eq 0 ]; then
        echo "error: no test ran in $dir" >&2
        return 1
    fi
    echo "$((total - failed - skipped - disabled)) $failed" >>"$COUNTS"
    echo "-- $dir: $((total - failed - skipped - disabled)) passed, $failed failed," \
        "$((skipped + disabled)) not run"
    return "$rc"
}

# One attribute of the report's testsuite element (0 when absent).
junit_count() {
    local n
    n="$(grep -o -m 1 "$1=\"[0-9]*\"" "$2" | head -n 1 | tr -dc '0-9')"
    echo "${n:-0}"
}

# Configures and builds DIR; fails when the build produced no effect library
# (a configuration that builds nothing must not pass).
configure_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    ninja -C "$dir" -j "$JOBS"
    if [ ! -f "$dir/lib/libzelmeffect-cembedded.so" ]; then
        echo "error: $dir built no libzelmeffect-cembedded.so" >&2
        return 1
    fi
}

# The sanitizers' dlopen interceptor makes their runtime the caller of every
# dlopen, so the effect library's own run path ($ORIGIN) is not searched when
# it loads the engine by name. Sanitizer runs therefore name the library
# folder on the search path, and leave out the tests that need the engine to
# be absent from it (a library copied into a folder without an engine).
run_sanitized_ctest() {
    local dir="$1"
    LD_LIBRARY_PATH="$dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        run_ctest "$dir" -E '^EngineMissing\.'
}

# Sanitizer builds (GCC): unoptimised, since compiling the instrumented code
# costs far more than the slower runs (on two cores -O1 builds the ASan stage
# in about 4 minutes more and runs its tests 17 s faster); the host build has
# the optimiser's warnings. Line tables (-g1) are all their reports need.
# The host and cross builds need no more either (full debug information
# takes a third of the compile).
SAN_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g1")
CROSS_FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1")

stage_packages() {
    local pkgs=(cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev libsndfile1-dev
        nlohmann-json3-dev libfftw3-dev libcli11-dev libtinyxml2-dev libcpp-httplib-dev pkg-config
        zlib1g-dev)
    # The console's browser test (host stage).
    if want host; then pkgs+=(chromium chromium-driver python3-selenium); fi
    if want armhf; then pkgs+=(g++-arm-linux-gnueabihf qemu-user); fi
    if want aarch64; then pkgs+=(g++-aarch64-linux-gnu qemu-user); fi
    if want tsan; then pkgs+=(clang-14 libclang-rt-14-dev libc++-dev libc++abi-dev); fi
    if want fuzz; then pkgs+=(clang-14 libclang-rt-14-dev); fi
    if want aarch64 || want device; then
        pkgs+=(g++-arm-linux-gnueabihf g++-aarch64-linux-gnu android-liblog-dev)
    fi
    # Android.bp is read with the format's own parser (bpfmt).
    if want host; then pkgs+=(blueprint-tools); fi
    if want format; then pkgs+=(clang-format); fi
    ensure_packages "${pkgs[@]}"
}

stage_format() {
    bash scripts/format.sh --check
}

# The optimised stages test the library as it is optimised for use; the test
# programs' own code is compiled at -O1 there (about 40 % less compile time).
TEST_CODE_FLAGS=(-DZELM_TEST_CODE_FLAGS=-O1)

# The host build always links the layers one by one (src/CMakeLists.txt): a
# source that uses a layer above its own fails the stage. It is the Release
# build (CMake's -O3 -DNDEBUG, line tables added), whose optimiser warns
# where -O2 does not: the other stages cover RelWithDebInfo.
HOST_FLAGS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g1"
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g1" -DZELM_BUILD_TOOLS=ON -DZELM_BUILD_TESTS=ON
    -DZELM_BUILD_BENCH=ON -DZELM_CHECK_LAYERS=ON "${TEST_CODE_FLAGS[@]}")

stage_host() {
    configure_build "$B/host" "${HOST_FLAGS[@]}"
    run_ctest "$B/host"
}

stage_asan() {
    configure_build "$B/asan" "${SAN_FLAGS[@]}" -DZELM_SANITIZE=address,undefined \
        -DZELM_BUILD_TOOLS=ON -DZELM_BUILD_TESTS=ON -DZELM_BUILD_BENCH=OFF
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_sanitized_ctest "$B/asan"
}

# GoogleTest from Debian's source package, built once for a target into a
# build-local prefix.
cross_gtest() {
    local arch="$1" prefix="$B/$1/gtest-prefix"
    if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
        return 0
    fi
    cmake -S /usr/src/googletest -B "$B/$arch/gtest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON
    ninja -C "$B/$arch/gtest-build" -j "$JOBS" install
}

stage_armhf() {
    cross_gtest armhf
    configure_build "$B/armhf/zelm" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" \
        "${CROSS_FLAGS[@]}" -DZELM_BUILD_TOOLS=OFF -DZELM_BUILD_TESTS=ON "${TEST_CODE_FLAGS[@]}" \
        -DGTest_DIR="$B/armhf/gtest-prefix/lib/cmake/GTest"
    run_ctest "$B/armhf/zelm"
}

# The library in its device form for ARCH (armhf or aarch64), built once into
# $B/ARCH/device (the library, the engine's support library to link against
# and the link stubs only), then checked as a device would load it
# (tests/tools/CheckDeviceLibrary.cmake: NEEDED, run path, exports, bionic at
# API 26).
DEVICE_API=26
device_build() {
    local arch="$1" triplet bionic_arch dir="$B/$1/device"
    case "$arch" in
        armhf) triplet=arm-linux-gnueabihf bionic_arch=arm ;;
        aarch64) triplet=aarch64-linux-gnu bionic_arch=arm64 ;;
    esac
    configure_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" \
        "${CROSS_FLAGS[@]}" -DZELM_DEVICE_FORM=ON -DZELM_CHECK_LAYERS=OFF
    cmake -DREADELF="$triplet-readelf" -DNM="$triplet-nm" -DARCH="$bionic_arch" \
        -DAPI="$DEVICE_API" -DLIB="$dir/lib/libzelmeffect-cembedded.so" \
        -DENGINE_LIBS="$dir/lib/libzelmsys.so" -P "$ROOT/tests/tools/CheckDeviceLibrary.cmake"
}

# The library for aarch64 in its device form, checked; with
# ZELM_TEST_AARCH64_TESTS=1 also the host form's tests, run under qemu-aarch64.
stage_aarch64() {
    device_build aarch64
    if [ "${ZELM_TEST_AARCH64_TESTS:-0}" = 1 ]; then
        cross_gtest aarch64
        configure_build "$B/aarch64/zelm" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-aarch64.cmake" \
            "${CROSS_FLAGS[@]}" -DZELM_BUILD_TOOLS=OFF -DZELM_BUILD_TESTS=ON \
            -DGTest_DIR="$B/aarch64/gtest-prefix/lib/cmake/GTest"
        run_ctest "$B/aarch64/zelm"
    fi
}

# The armhf device form (the aarch64 one comes from its stage, or is built
# here), both checked, and the device package made from them with the host
# build's zelmfx (which this stage builds when the host stage did not).
stage_device() {
    device_build armhf
    device_build aarch64
    if [ ! -x "$B/host/bin/zelmfx" ]; then
        cmake -S "$ROOT" -B "$B/host" -G Ninja "${HOST_FLAGS[@]}"
        ninja -C "$B/host" -j "$JOBS" zelmfx
    fi
    rm -rf "$B/device-package"
    bash scripts/device-package.sh "$B/device-package" --armhf "$B/armhf/device" \
        --aarch64 "$B/aarch64/device" --zelmfx "$B/host/bin/zelmfx"
}

# clang: the tsan stage builds with it on libc++, unoptimised like the GCC
# sanitizer build; the fuzz stage on libstdc++ with light optimisation (the
# targets get through more inputs in their budget). Line tables only.
CLANG=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
CLANG_FLAGS=("${CLANG[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1")
LIBCXX_FLAGS=(-DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++
    -DCMAKE_SHARED_LINKER_FLAGS=-stdlib=libc++)

# One clang build checks three things at once: the device's C++ runtime
# (libc++: code that only libstdc++ accepts fails here), ThreadSanitizer, and
# the lock annotations (-Wthread-safety, as errors; clang only). The effect
# library, the engine and the tests are all built with -fsanitize=thread, so
# dlopen of the library stays inside TSan's view. clang's TSan runtime is
# static in each program, so the programs that replace the allocation
# functions (the real-time and memory tests) are left to the other stages, as
# is the layer link check (-z defs). GoogleTest is built from Debian's source
# package with the same runtime (the packaged one is libstdc++'s).
stage_tsan() {
    local prefix="$B/tsan/gtest-prefix"
    if [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
        cmake -S /usr/src/googletest -B "$B/tsan/gtest-build" -G Ninja "${CLANG_FLAGS[@]}" \
            "${LIBCXX_FLAGS[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON
        ninja -C "$B/tsan/gtest-build" -j "$JOBS" install
    fi
    configure_build "$B/tsan/zelm" "${CLANG[@]}" "${SAN_FLAGS[@]}" "${LIBCXX_FLAGS[@]}" \
        -DZELM_SANITIZE=thread -DZELM_CHECK_LAYERS=OFF -DZELM_BUILD_TOOLS=OFF \
        -DZELM_BUILD_TESTS=ON -DZELM_BUILD_BENCH=OFF -DGTest_DIR="$prefix/lib/cmake/GTest"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_sanitized_ctest "$B/tsan/zelm"
}

# Every fuzz target, built with clang on libstdc++ (Debian's libFuzzer is
# built against it) and nothing else, then run under one time budget shared
# by every target (fuzz/run.sh).
stage_fuzz() {
    cmake -S "$ROOT" -B "$B/fuzz" -G Ninja "${CLANG_FLAGS[@]}" -DZELM_BUILD_TOOLS=OFF \
        -DZELM_BUILD_TESTS=OFF -DZELM_BUILD_BENCH=OFF -DZELM_BUILD_FUZZ=ON
    ninja -C "$B/fuzz" -j "$JOBS" zelm_fuzz
    bash fuzz/run.sh "$B/fuzz" "$FUZZ_SECONDS"
}

# Each benchmark once, briefly: it must run, its figures are not judged.
# Uses the host stage's build (brought up to date when that stage did not run).
stage_bench() {
    if ! want host; then
        configure_build "$B/host" "${HOST_FLAGS[@]}"
    fi
    local found=0 b
    for b in "$B/host/bin"/bench_*; do
        [ -x "$b" ] || continue
        found=1
        echo "-- $(basename "$b")"
        "$b" --benchmark_min_time=0.01 >"$b.log" 2>&1 || { cat "$b.log"; return 1; }
        tail -n 3 "$b.log"
    done
    if [ "$found" -eq 0 ]; then
        echo "error: no benchmark in $B/host/bin" >&2
        return 1
    fi
}

stage packages stage_packages
stage format stage_format
stage host stage_host
stage asan stage_asan
stage tsan stage_tsan
stage armhf stage_armhf
stage aarch64 stage_aarch64
stage device stage_device
stage fuzz stage_fuzz
stage bench stage_bench
summary
