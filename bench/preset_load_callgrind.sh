#!/usr/bin/env bash
# Instructions of the preset-load benchmarks (bench/preset_load.cpp),
# counted by callgrind: only the measured calls are collected (see
# ZELM_CALLGRIND_BEGIN in BenchMain.h). Per byte where the benchmark's last
# argument is the byte count: the whole-file read, the CRC-32 paths, a file
# load and a whole upload of the 2.2 MB preset file through the effect's
# command entry.
#   bench/preset_load_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/preset-load-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

measure() {
    local name="$1" what="$2" out="$tmp/out" log ir calls bytes
    log="$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
        "$BIN/bench_preset_load" --benchmark_filter="^$name\$" --benchmark_min_time=0.05 \
        2>&1 >/dev/null)"
    ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$out")"
    calls="$(sed -n 's/^callgrind collected \([0-9]*\) calls$/\1/p' <<<"$log")"
    if [ -z "$ir" ] || [ -z "$calls" ] || [ "$calls" -eq 0 ]; then
        echo "$name: no calls collected" >&2
        return 1
    fi
    bytes="${name##*/}"
    awk -v n="$name" -v w="$what" -v ir="$ir" -v c="$calls" -v b="$bytes" 'BEGIN {
        printf "%-34s %12d instructions per %s, %.3f per byte (%d calls)\n", n, ir / c, w,
            ir / c / b, c }'
}

names="$("$BIN/bench_preset_load" --benchmark_list_tests=true --benchmark_filter='BM_(ReadFile|Crc32|FileLoadCommand|UploadCommand)')"
for name in $names; do
    case "$name" in
        BM_ReadFile/*) measure "$name" "read" ;;
        BM_Crc32/0/*) measure "$name" "CRC (the path Crc32 takes)" ;;
        BM_Crc32/1/*) measure "$name" "CRC (slicing by 8)" ;;
        BM_Crc32/2/*) measure "$name" "CRC (one byte a step)" ;;
        BM_FileLoadCommand/*) measure "$name" "file load command" ;;
        BM_UploadCommand/*) measure "$name" "whole upload command" ;;
    esac
done
