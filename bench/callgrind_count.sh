# Sourced by the callgrind scripts: callgrind_count DIR PROGRAM FILTER prints
# the instructions per measured call of one benchmark (only the calls between
# ZELM_CALLGRIND_BEGIN and END are collected, see BenchMain.h).
callgrind_count() {
    local out log ir calls
    out="$(mktemp "${TMPDIR:-/tmp}/callgrind-count.XXXXXX")"
    log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$1/$2" --benchmark_filter="$3" --benchmark_min_time=0.05 2>&1 >/dev/null)"
    ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
    rm -f "$out"
    calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
    if [ -z "$ir" ] || [ -z "$calls" ] || [ "$calls" -eq 0 ]; then
        echo "$3: no calls collected" >&2
        return 1
    fi
    echo $((ir / calls))
}
