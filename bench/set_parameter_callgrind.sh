#!/usr/bin/env bash
# Instructions per SL_CMD_ORVEXFX_SET_PARAMETER with 1, 8 and 64 main
# effects on the changed pair (500 parameters each), and per added effect,
# counted by callgrind: only the measured calls are collected (see
# ZELM_CALLGRIND_BEGIN in BenchMain.h).
#   bench/set_parameter_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/callgrind_count.sh"
count() { callgrind_count "$BIN" bench_set_parameter_command "$1"; }

first=""
for n in 1 8 64; do
    ir="$(count "BM_SetParameterFanOut/$n\$")"
    printf 'SET_PARAMETER with %2d effects on the pair: %9d instructions per command' "$n" "$ir"
    if [ -n "$first" ]; then
        printf ', %d per added effect' $(((ir - first) / (n - 1)))
    else
        first="$ir"
    fi
    printf '\n'
done
