#!/usr/bin/env bash
# Instructions the activity detector adds to one process call on the steady
# path: callgrind counts N calls of ZelmBenchOnProcess (one OnProcess each);
# its inclusive count divided by N is the figure, the call and return of the
# wrapper included. A system call on that path would show as hundreds.
#
# Then what the count adds to a whole process call of an effect.
#
# usage: bench/activity_count_callgrind.sh [BUILD_DIR]
#   BUILD_DIR: a build with -DZELM_BUILD_BENCH=ON (default: build)
set -euo pipefail
build=${1:-build}
calls=100000
bench="$build/bin/bench_activity_count"
[ -x "$bench" ] || { echo "no $bench: build with -DZELM_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out="$tmp/callgrind.out"
valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" --calls="$calls" \
    >/dev/null 2>"$tmp/log" || { cat "$tmp/log" >&2; exit 1; }
callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$out.txt" 2>/dev/null
total=$(awk '/ZelmBenchOnProcess/ && !found { gsub(",", "", $1); print $1; found = 1 }' "$out.txt")
[ -n "$total" ] || { echo "count not found" >&2; exit 1; }
echo "OnProcess, steady path: $((total / calls)) instructions per call ($total over $calls calls)"

# What the count adds to a process call: a stream-type effect's process
# calls with its detector against the same calls of one without.
valgrind --tool=callgrind --callgrind-out-file="$out.effect" "$bench" --effect-calls="$calls" \
    >/dev/null 2>"$tmp/log" || { cat "$tmp/log" >&2; exit 1; }
callgrind_annotate --inclusive=yes --threshold=100 "$out.effect" >"$out.effect.txt" 2>/dev/null
counted=$(awk '/ZelmBenchCounted/ && !found { gsub(",", "", $1); print $1; found = 1 }' "$out.effect.txt")
uncounted=$(awk '/ZelmBenchUncounted/ && !found { gsub(",", "", $1); print $1; found = 1 }' "$out.effect.txt")
[ -n "$counted" ] && [ -n "$uncounted" ] || { echo "effect counts not found" >&2; exit 1; }
echo "Process call counted vs not: $(((counted - uncounted) / calls)) instructions added per call" \
    "($counted and $uncounted over $calls calls)"
