#!/usr/bin/env bash
# Instructions per tuning request (parse, dispatch to one stub effect,
# reply), counted by callgrind over the measured calls only.
#   bench/tuning_server_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tuning-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
for bm in BM_SetParameter BM_SetParameterText BM_GetParamArray10 BM_GetParamArray10Text; do
    out="$tmp/out"
    log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$BIN/bench_tuning_server" --benchmark_filter="^$bm\$" --benchmark_min_time=0.05 2>&1 >/dev/null)"
    ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
    calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
    [ -n "$ir" ] && [ -n "$calls" ] && [ "$calls" -gt 0 ] || { echo "$bm: no calls collected" >&2; exit 1; }
    printf '%-24s %8d instructions per request\n' "$bm" $((ir / calls))
done
