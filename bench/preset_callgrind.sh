#!/usr/bin/env bash
# Instructions per call of the preset benchmarks, counted by callgrind: only
# the measured calls are collected (see ZELM_CALLGRIND_BEGIN in BenchMain.h),
# so setup and the benchmark's own loop do not count. Wall times on shared
# machines are noisy; these counts are not.
#   bench/preset_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/preset-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# program, benchmark filter, what one call is
measure() {
    local out="$tmp/out" log
    log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$BIN/$1" --benchmark_filter="$2" --benchmark_min_time=0.05 2>&1 >/dev/null)"
    local ir calls
    ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
    calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
    if [ -z "$ir" ] || [ -z "$calls" ] || [ "$calls" -eq 0 ]; then
        echo "$2: no calls collected" >&2
        return 1
    fi
    printf '%-40s %10d instructions per %s (%d calls)\n' "$2" $((ir / calls)) "$3" "$calls"
}

measure bench_preset_handle 'BM_ParameterChange/tags:0$' change
measure bench_preset_handle 'BM_ParameterChange/tags:5$' change
measure bench_preset_handle 'BM_LinkLawSourceChange$' change
measure bench_preset_handle 'BM_TagToggle$' toggle
measure bench_preset_parse 'BM_ParseBuffer$' "parse of the file"
measure bench_preset_parse 'BM_ScanBytes$' "scan of the file"
