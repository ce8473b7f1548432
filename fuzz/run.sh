#!/bin/sh
# Runs every fuzz target of BUILD_DIR for SECONDS each on a copy of its seed
# corpus; fails when a target finds a crash, a leak or a timeout.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in zps_buffer_reader linklaw_deserialize ini_file za_command_records; do
    bin="$build/bin/fuzz_$target"
    if [ ! -x "$bin" ]; then
        echo "fuzz: $bin missing (configure with ZELM_BUILD_FUZZ=ON and clang)" >&2
        exit 1
    fi
    mkdir -p "$work/$target"
    echo "fuzz: $target for ${seconds}s"
    if ! ZELM_LOG_ECHO=0 "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/$target-" "$work/$target" "$here/corpus/$target" \
            >"$work/$target.log" 2>&1; then
        tail -40 "$work/$target.log" >&2
        for a in "$work/$target"-*; do
            [ -e "$a" ] && cp "$a" "$build/" && echo "fuzz: kept $build/$(basename "$a")" >&2
        done
        status=1
    fi
done
exit $status
