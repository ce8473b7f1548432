#!/usr/bin/env bash
# The end-to-end set rate beside its bound, in instructions (stable on a
# shared machine where wall time is not): callgrind counts the server
# thread while one client sends bench_tuning_live's burst of sets with the
# demo presets loaded. A tuning set is two preset writes (mask 0, then every
# tag); the bound is 1 / (2 x the all-tags write), so the rate's share of it
# is 2 x (all-tags write) / (server instructions per set). The share against
# the two writes themselves is printed beside it.
#
# usage: bench/tuning_set_rate_callgrind.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bench="$build/bin/bench_tuning_live"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ -x "$bench" ] || { echo "no $bench: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names=(v1 v2 text)
for form in 0 1 2; do
    # Under valgrind the client's wait for its burst may time out; the sets
    # executed until then are what is counted.
    valgrind --tool=callgrind --callgrind-out-file="$tmp/out" \
        --toggle-collect='OrvexFX::ZABaseServer::ZaServerThread()' \
        "$bench" --benchmark_filter="EndToEndSet/form:$form" --benchmark_min_time=0.001 \
        >"$tmp/log" 2>&1 || true
    callgrind_annotate --inclusive=yes --auto=yes --show-percs=no "$tmp/out" \
        "$root/src/Shared/NetworkManager/CCommandsExecute.cpp" >"$tmp/txt" 2>/dev/null
    total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$tmp/txt")
    # The executor's two writes, each with its instructions and call count.
    grep -A1 -E 'MODE_ALL, MODE_ALL, (0|kAllTags)\)\)' "$tmp/txt" | grep '=>' |
        awk -v total="$total" -v name="${names[$form]}" '
            { gsub(",", "", $1); n = $NF; gsub(/[(x),]/, "", n); cost[NR] = $1; sets = n }
            END {
                if (sets == 0) { print name ": no set counted"; exit 1 }
                printf "%-4s %6d sets: %6.0f instructions per set in the server, writes %.0f (mask 0) + %.0f (all tags); %.1f %% of the bound, %.1f %% of the two writes\n",
                    name, sets, total / sets, cost[1] / sets, cost[2] / sets,
                    100 * 2 * cost[2] / total, 100 * (cost[1] + cost[2]) / total
            }'
done
