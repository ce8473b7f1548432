#!/bin/sh
# Runs every fuzz target of BUILD_DIR (the list in BUILD_DIR/fuzz/targets.txt)
# on its seeds, sharing TOTAL_SECONDS equally between the targets; fails when
# a target finds a crash, a leak or a timeout, or when there is no target.
# Seeds: fuzz/corpus/<name>/ and, for targets with a seed program, what
# fuzz_<name>_seeds writes. Findings are copied into BUILD_DIR.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR TOTAL_SECONDS" >&2
    exit 2
fi
build=$1
total=$2
here=$(cd "$(dirname "$0")" && pwd)
list="$build/fuzz/targets.txt"
if [ ! -s "$list" ]; then
    echo "fuzz: no target list in $build (configure with ZELM_BUILD_FUZZ=ON and clang)" >&2
    exit 1
fi
targets=$(cat "$list")
count=$(printf '%s\n' "$targets" | grep -c .)
start=$(date +%s)
# Whatever the targets create goes below the work folder, in memory where
# there is a memory file system (preset saves sync their files).
work=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/zelm-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
status=0
for target in $targets; do
    bin="$build/bin/fuzz_$target"
    if [ ! -x "$bin" ]; then
        echo "fuzz: $bin missing" >&2
        exit 1
    fi
    mkdir -p "$work/$target" "$work/$target-seeds"
    if [ -d "$here/corpus/$target" ]; then
        cp "$here/corpus/$target"/* "$work/$target-seeds/" 2>/dev/null || true
    fi
    if [ -x "$build/bin/fuzz_${target}_seeds" ]; then
        "$build/bin/fuzz_${target}_seeds" "$work/$target-seeds" "$here/corpus/zps_buffer_reader/demo.zps"
    fi
    # What is left of the budget, shared by the targets still to run; libFuzzer
    # needs about two seconds of its own around the fuzzing time.
    left=$((total - ($(date +%s) - start)))
    each=$((left / count - 2))
    [ "$each" -ge 1 ] || each=1
    count=$((count - 1))
    echo "fuzz: $target for ${each}s ($(ls "$work/$target-seeds" | wc -l) seeds)"
    if ! ZELM_LOG_ECHO=0 "$bin" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/$target-" "$work/$target" "$work/$target-seeds" \
            >"$work/$target.log" 2>&1; then
        tail -40 "$work/$target.log" >&2
        for a in "$work/$target"-crash-* "$work/$target"-leak-* "$work/$target"-timeout-* \
                "$work/$target"-oom-*; do
            [ -e "$a" ] && cp "$a" "$build/" && echo "fuzz: kept $build/$(basename "$a")" >&2
        done
        status=1
    else
        grep -E '^Done [0-9]+ runs' "$work/$target.log" | sed "s/^/fuzz: $target: /" || true
    fi
done
exit $status
