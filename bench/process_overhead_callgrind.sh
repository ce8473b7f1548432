#!/usr/bin/env bash
# Library overhead per process call in instructions: callgrind counts N blocks
# through the effect interface and N blocks handed straight to the engine on
# buffers of the same size; the difference divided by N is what the library
# adds. Instruction counts are stable on a shared machine where wall times
# are not.
#
# usage: bench/process_overhead_callgrind.sh [BUILD_DIR] [FRAMES]
#   BUILD_DIR: a build with -DZELM_BUILD_BENCH=ON (default: build)
#   FRAMES: frames per block (default 256)
set -euo pipefail
build=${1:-build}
frames=${2:-256}
calls=2000
bench="$build/bin/bench_process_overhead"
[ -x "$bench" ] || { echo "no $bench: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Inclusive instruction count of one function in an annotated profile.
inclusive() {
    awk -v fn="$2" '$0 ~ fn && !found { gsub(",", "", $1); print $1; found = 1 }' "$1"
}

status=0
for format in pcm16 float8; do
    out="$tmp/$format.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$bench" --calls="$calls" --format="$format" --frames="$frames" >/dev/null 2>"$tmp/log" ||
        { cat "$tmp/log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$out.txt" 2>/dev/null
    via=$(inclusive "$out.txt" "ZelmBenchViaLibrary")
    direct=$(inclusive "$out.txt" "ZelmBenchDirect")
    if [ -z "$via" ] || [ -z "$direct" ]; then
        echo "$format: counts not found" >&2
        status=1
        continue
    fi
    per_call=$(( (via - direct) / calls ))
    label=$([ "$format" = pcm16 ] && echo "16-bit stereo" || echo "float 8 channels")
    printf '%-17s %4d frames: %6d instructions per call (library %d, engine %d per call)\n' \
        "$label" "$frames" "$per_call" $(( via / calls )) $(( direct / calls ))
done
exit $status
