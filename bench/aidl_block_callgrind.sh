#!/usr/bin/env bash
# What the AIDL adapter adds to the legacy process call per block, in
# instructions (48 kHz stereo float, 256 frames): callgrind counts N blocks
# through the adapter's worker step (EffectCore::ProcessPending: the input
# queue read, the legacy call, the output queue write, the Status), N direct
# legacy calls and N pairs of memcpys of the block. The adapter's own part
# is the step less the legacy call less the two copies; the goal is at most
# 300 instructions.
#
# usage: bench/aidl_block_callgrind.sh [BUILD_DIR]
#   BUILD_DIR: a build with -DZELM_BUILD_BENCH=ON (default: build)
set -euo pipefail
build=${1:-build}
calls=2000
bench="$build/bin/bench_aidl_block"
[ -x "$bench" ] || { echo "no $bench: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out="$tmp/cg.out"
valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" --calls="$calls" \
    >/dev/null 2>"$tmp/log" || { cat "$tmp/log" >&2; exit 1; }
callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$out.txt" 2>/dev/null

# Inclusive instruction count of one function in the annotated profile.
inclusive() {
    awk -v fn="$1" 'index($0, fn) && !found { gsub(",", "", $1); print $1; found = 1 }' "$out.txt"
}
# The step runs once in the warm-up, then once per counted block.
step=$(inclusive "zelmaidl::EffectCore::ProcessPending()")
legacy=$(inclusive "ZelmBenchLegacy")
copies=$(inclusive "ZelmBenchCopies")
if [ -z "$step" ] || [ -z "$legacy" ] || [ -z "$copies" ]; then
    echo "counts not found" >&2
    exit 1
fi
per_step=$(( step / (calls + 10) ))
per_legacy=$(( legacy / calls ))
per_copy=$(( copies / calls / 2 ))
added=$(( per_step - per_legacy - 2 * per_copy ))
printf 'adapter step %d, legacy call %d, memcpy of the block %d instructions per block\n' \
    "$per_step" "$per_legacy" "$per_copy"
printf 'the adapter adds %d instructions beyond the legacy call and its two copies (goal: at most 300)\n' \
    "$added"
awk -v s="$per_step" -v l="$per_legacy" -v c="$per_copy" \
    'BEGIN { printf "added per block: %.2f memcpys of the block (the two queue copies included)\n", (s - l) / c }'
[ "$added" -le 300 ]
