#!/usr/bin/env bash
# Instructions per SL_CMD_ORVEXFX_SET_OM with 1, 8 and 32 slaves (and per
# slave), output modes 1 and 2 in turn and 1, 2 and 3 in turn, and per
# CopyState into a new slave, counted by callgrind: only the measured calls
# are collected (see ZELM_CALLGRIND_BEGIN in BenchMain.h).
#   bench/master_slave_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/callgrind_count.sh"
count() { callgrind_count "$BIN" bench_master_slave "$1"; }

# benchmark, what its output modes do
fan_out() {
    local prev="" n ir
    for n in 1 8 32; do
        ir="$(count "$1/$n\$")"
        printf 'SET_OM with %2d slaves (%s): %10d instructions per command, %8d per effect\n' \
            "$n" "$2" "$ir" $((ir / (n + 1)))
        [ -n "$prev" ] && printf '  from the previous count: %d per added slave\n' $(((ir - ${prev#*:}) / (n - ${prev%%:*})))
        prev="$n:$ir"
    done
}
fan_out BM_SetOmFanOut "1 and 2 in turn"
fan_out BM_SetOmCycle "1, 2, 3 in turn: a new handle each"
printf 'CopyState into a new slave: %10d instructions per copy\n' "$(count 'BM_CopyState$')"
