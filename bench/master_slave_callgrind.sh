#!/usr/bin/env bash
# Instructions per SL_CMD_ORVEXFX_SET_OM with 1, 8 and 32 slaves (and per
# slave), and per CopyState into a new slave, counted by callgrind: only
# the measured calls are collected (see ZELM_CALLGRIND_BEGIN in BenchMain.h).
#   bench/master_slave_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/master-slave-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# benchmark filter -> instructions per measured call
count() {
    local out="$tmp/out" log ir calls
    log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$BIN/bench_master_slave" --benchmark_filter="$1" --benchmark_min_time=0.05 2>&1 >/dev/null)"
    ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
    calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
    if [ -z "$ir" ] || [ -z "$calls" ] || [ "$calls" -eq 0 ]; then
        echo "$1: no calls collected" >&2
        return 1
    fi
    echo $((ir / calls))
}

prev=""
for n in 1 8 32; do
    ir="$(count "BM_SetOmFanOut/$n\$")"
    printf 'SET_OM with %2d slaves: %10d instructions per command, %8d per effect\n' \
        "$n" "$ir" $((ir / (n + 1)))
    [ -n "$prev" ] && printf '  from the previous count: %d per added slave\n' $(((ir - ${prev#*:}) / (n - ${prev%%:*})))
    prev="$n:$ir"
done
printf 'CopyState into a new slave: %10d instructions per copy\n' "$(count 'BM_CopyState$')"
