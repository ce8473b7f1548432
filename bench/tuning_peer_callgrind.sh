#!/usr/bin/env bash
# Instructions per lookup of a TCP peer's owner (TcpPeerLookup::Find), by
# netlink and by the table files, for an allowed peer, a refused user (root
# only: a process of user 65534 holds the other end) and a peer that has
# closed. Callgrind counts this process's instructions only: the kernel's
# side (answering the netlink request, printing the tables) is not in them;
# bench_tuning_peer's BM_PeerLookupWall gives the wall-time ratio of the two.
#   bench/tuning_peer_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
[ -x "$BIN/bench_tuning_peer" ] || { echo "no $BIN/bench_tuning_peer: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tuning-peer-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
peers=(allowed "refused user" closed)
sources=(netlink tables)
for peer in 0 1 2; do
    for source in 0 1; do
        bm="BM_PeerLookup/peer:$peer/source:$source"
        out="$tmp/out"
        log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
            "$BIN/bench_tuning_peer" --benchmark_filter="^$bm\$" --benchmark_min_time=0.05 2>&1 >"$tmp/report")" || true
        calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
        if [ -z "$calls" ] || [ "$calls" -eq 0 ]; then
            reason="$(grep -o 'needs root[^"]*' "$tmp/report" | head -1 || true)"
            printf '%-14s %-8s skipped (%s)\n' "${peers[$peer]}" "${sources[$source]}" "${reason:-no calls collected}"
            continue
        fi
        ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
        printf '%-14s %-8s %9d instructions per lookup (%s calls)\n' "${peers[$peer]}" \
            "${sources[$source]}" $((ir / calls)) "$calls"
    done
done
