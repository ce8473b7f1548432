#!/usr/bin/env bash
# Instructions per audio block with the tuning server idle and with it
# saturated: callgrind counts the blocks of bench_tuning_live's audio thread
# (inclusive cost of ZelmBenchAudioBlock, one call per block), while C
# clients keep the server busy with sets in the three request forms. The
# library's share (the block less the engine's ALGFX_Process) is what the
# server could disturb; the engine's share grows with the parameter changes
# it takes in at the start of a block.
#
# usage: bench/tuning_live_callgrind.sh [BUILD_DIR] [BLOCKS] [CLIENTS]
#   BUILD_DIR: a build with -DZELM_BUILD_BENCH=ON and the tools (default: build)
#   BLOCKS: blocks of 256 frames, 16-bit stereo (default 2000)
#   CLIENTS: clients of the saturated run (default 4)
set -euo pipefail
build=${1:-build}
blocks=${2:-2000}
clients=${3:-4}
bench="$build/bin/bench_tuning_live"
[ -x "$bench" ] || { echo "no $bench: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Inclusive instruction count of one function in an annotated profile.
inclusive() {
    awk -v fn="$2" '$0 ~ fn && !found { gsub(",", "", $1); print $1; found = 1 }' "$1"
}

status=0
for c in 0 "$clients"; do
    out="$tmp/$c.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$bench" --blocks="$blocks" --clients="$c" >/dev/null 2>"$tmp/log" ||
        { cat "$tmp/log" >&2; exit 1; }
    callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$out.txt" 2>/dev/null
    total=$(inclusive "$out.txt" ZelmBenchAudioBlock)
    engine=$(inclusive "$out.txt" ALGFX_Process)
    sets=$(sed -n 's/.*sets applied during the blocks \([0-9]*\)$/\1/p' "$tmp/log")
    if [ -z "$total" ] || [ -z "$engine" ]; then
        echo "clients $c: count not found" >&2
        status=1
        continue
    fi
    label=$([ "$c" = 0 ] && echo "server idle" || echo "server saturated")
    printf '%-16s (%s clients): %6d instructions per block: library %4d, engine %6d (%d blocks, %s sets applied meanwhile)\n' \
        "$label" "$c" $((total / blocks)) $(((total - engine) / blocks)) $((engine / blocks)) \
        "$blocks" "${sets:-0}"
done
exit $status
