#!/usr/bin/env bash
# A long fuzz campaign, outside CI: every fuzz target of the build runs for
# SECONDS at once, spread over the cores given (a CPU list as taskset takes
# it, "0-3" or "2,5,7"; default: every core), each pinned to one of them in
# turn. A target that finds a crash, a leak, a timeout or an out-of-memory
# keeps its artifact and starts again until its time is up. At the end one
# line per target: executions, executions per second, coverage (edges and
# features), corpus size, peak memory and findings.
#
#   fuzz/campaign.sh SECONDS [CORES]
#
# Environment: ZELM_FUZZ_BUILD the build folder (default build-test/fuzz,
# the test command's fuzz stage, which builds the targets; or any build
# configured with clang and ZELM_BUILD_FUZZ=ON); ZELM_FUZZ_OUT where the
# corpora grow and the findings land, kept from one campaign to the next
# (default build-test/fuzz-campaign); ZELM_FUZZ_RSS_MB each target's memory
# limit (default 1024).
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
    echo "usage: $0 SECONDS [CORES]" >&2
    exit 2
fi
seconds=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${ZELM_FUZZ_BUILD:-$root/build-test/fuzz}
out=${ZELM_FUZZ_OUT:-$root/build-test/fuzz-campaign}
rss=${ZELM_FUZZ_RSS_MB:-1024}
list="$build/fuzz/targets.txt"
if [ ! -s "$list" ]; then
    echo "campaign: no fuzz targets in $build (ZELM_TEST_STAGES=fuzz bash scripts/test.sh builds them)" >&2
    exit 1
fi
cores=${2:-0-$(($(nproc) - 1))}
cpus=()
IFS=, read -r -a parts <<<"$cores"
for part in "${parts[@]}"; do
    if ! [[ $part =~ ^([0-9]+)(-([0-9]+))?$ ]]; then
        echo "campaign: CORES is a CPU list such as 0-3 or 2,5,7, not \"$cores\"" >&2
        exit 2
    fi
    for ((c = BASH_REMATCH[1]; c <= ${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}; c++)); do
        cpus+=("$c")
    done
done
if [ ${#cpus[@]} -eq 0 ]; then
    echo "campaign: no core in \"$cores\"" >&2
    exit 2
fi
mapfile -t targets <"$list"
for target in "${targets[@]}"; do
    if [ ! -x "$build/bin/fuzz_$target" ]; then
        echo "campaign: $build/bin/fuzz_$target missing (ninja -C $build zelm_fuzz)" >&2
        exit 1
    fi
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the targets create goes below the work folder, in memory where there
# is a memory file system (preset saves sync their files).
tmp=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo /tmp)/zelm-campaign-XXXXXX")
trap 'rm -rf "$work" "$tmp"' EXIT

# The findings libFuzzer has written into a folder.
artifacts() {
    find "$1" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

# One target, restarted after each finding until its time is up. Writes
# "runs rss findings" to $work/<target>.result.
run_target() {
    local target=$1 cpu=$2
    local bin="$build/bin/fuzz_$target" corpus="$out/$target/corpus"
    local findings="$out/$target/findings" seeds="$work/$target-seeds"
    mkdir -p "$corpus" "$findings" "$seeds" "$tmp/$target"
    if [ -d "$here/corpus/$target" ]; then
        cp "$here/corpus/$target"/* "$seeds/"
    fi
    if [ -x "$build/bin/fuzz_${target}_seeds" ]; then
        "$build/bin/fuzz_${target}_seeds" "$seeds" "$here/corpus/zps_buffer_reader/demo.zps"
    fi
    local end=$(($(date +%s) + seconds)) runs=0 peak=0 round=0 last=/dev/null
    local before
    before=$(artifacts "$findings")
    while [ "$(date +%s)" -lt "$end" ]; do
        local left=$((end - $(date +%s)))
        [ "$left" -ge 1 ] || break
        round=$((round + 1))
        local log="$work/$target.$round.log"
        TMPDIR="$tmp/$target" ZELM_LOG_ECHO=0 taskset -c "$cpu" "$bin" -max_total_time="$left" \
            -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || true
        local n
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        runs=$((runs + ${n:-0}))
        n=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
        [ "${n:-0}" -gt "$peak" ] && peak=${n:-0}
        last=$log
        if grep -q 'Test unit written to' "$log"; then
            cp "$log" "$findings/log-$(date +%s)-$round.txt"
        elif ! grep -q '^Done [0-9]* runs' "$log"; then
            # Ended without a finding and before its time: a restart would too.
            cp "$log" "$findings/log-$(date +%s)-$round.txt"
            echo "campaign: $target stopped early, see $findings" >&2
            break
        fi
    done
    local found
    found=$(($(artifacts "$findings") - before))
    # Coverage of the corpus as it now stands, from the last round's status line.
    local status
    status=$(grep -E '^#[0-9]+' "$last" | tail -1 || true)
    local cov ft corp
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$status")
    echo "$runs ${cov:-?} ${ft:-?} ${corp:-?} $peak $found" >"$work/$target.result"
}

echo "campaign: ${#targets[@]} targets for ${seconds}s on cores $cores (${#cpus[@]}), corpora and findings in $out"
i=0
for target in "${targets[@]}"; do
    run_target "$target" "${cpus[$((i % ${#cpus[@]}))]}" &
    i=$((i + 1))
done
wait
total_found=0
printf '%-28s %12s %9s %7s %8s %12s %8s %8s\n' target executions exec/s cov ft corpus rss_mb findings
for target in "${targets[@]}"; do
    read -r runs cov ft corp peak found <"$work/$target.result"
    printf '%-28s %12s %9s %7s %8s %12s %8s %8s\n' "$target" "$runs" "$((runs / seconds))" \
        "$cov" "$ft" "$corp" "$peak" "$found"
    total_found=$((total_found + found))
done
if [ "$total_found" -ne 0 ]; then
    echo "campaign: $total_found findings, artifacts and logs in $out/*/findings" >&2
    exit 1
fi
