#!/usr/bin/env bash
# Lays out what goes onto a device's vendor partition, from an armhf and an
# aarch64 build of the library in its device form (-DZELM_DEVICE_FORM=ON):
#
#   OUT/lib/soundfx/libzelmeffect-cembedded.so     32-bit audio server
#   OUT/lib64/soundfx/libzelmeffect-cembedded.so   64-bit audio server
#   OUT/etc/zelm_conf.ini                          the library's configuration
#   OUT/etc/audio_effects.xml                      the effect configuration entries
#   OUT/MANIFEST                                   "SIZE SHA256 PATH" of every file
#
# When the builds hold the AIDL effect HAL's adapter (libzelmeffect-aidl.so)
# it goes beside the library and OUT/etc/audio_effects_config.xml holds the
# AIDL variant of the entries. The engine (libzelm-dsp-a9.so, libzelmsys.so)
# is the vendor's and is not part of it. The effect configuration comes from
# `zelmfx describe --effects-xml` (a host build's zelmfx): merge it into the
# device's own file (`zelmfx describe --effects-xml LIB --merge-into FILE`).
#
# Usage: scripts/device-package.sh OUT --armhf BUILD --aarch64 BUILD [--zelmfx PATH]
# BUILD is a build folder (its lib/ holds the library). OUT must not exist
# or be empty. Exit status 0 done, 1 a step failed, 2 a bad command line.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIB=libzelmeffect-cembedded.so
AIDL_LIB=libzelmeffect-aidl.so

usage() {
    echo "usage: $0 OUT --armhf BUILD --aarch64 BUILD [--zelmfx PATH]" >&2
    exit 2
}

OUT="" ARMHF="" AARCH64="" ZELMFX="${ZELMFX:-$ROOT/build/bin/zelmfx}"
while [ $# -gt 0 ]; do
    case "$1" in
        --armhf) [ $# -ge 2 ] || usage; ARMHF="$2"; shift 2 ;;
        --aarch64) [ $# -ge 2 ] || usage; AARCH64="$2"; shift 2 ;;
        --zelmfx) [ $# -ge 2 ] || usage; ZELMFX="$2"; shift 2 ;;
        -*) usage ;;
        *) [ -z "$OUT" ] || usage; OUT="$1"; shift ;;
    esac
done
[ -n "$OUT" ] && [ -n "$ARMHF" ] && [ -n "$AARCH64" ] || usage

fail() {
    echo "device-package: $*" >&2
    exit 1
}

[ -x "$ZELMFX" ] || fail "no zelmfx at $ZELMFX (build the host form's tools, or give --zelmfx)"
if [ -e "$OUT" ] && [ -n "$(ls -A "$OUT")" ]; then
    fail "$OUT exists and is not empty"
fi

# A library of the host form needs the stand-in platform library, which no
# device has: refuse it rather than package it.
check_device_form() {
    local lib="$1" dynamic
    dynamic="$(readelf -d "$lib" 2>/dev/null)" || fail "$lib is not an ELF library"
    if grep -q 'NEEDED.*\[libzplatform\.so\]' <<<"$dynamic"; then
        fail "$lib is a host-form build (it needs libzplatform.so): build with -DZELM_DEVICE_FORM=ON"
    fi
}

install_file() {
    local from="$1" to="$OUT/$2"
    mkdir -p "$(dirname "$to")"
    cp "$from" "$to"
    chmod 644 "$to"
}

for pair in "lib:$ARMHF" "lib64:$AARCH64"; do
    dir="${pair%%:*}"
    build="${pair#*:}"
    [ -f "$build/lib/$LIB" ] || fail "no $LIB in $build/lib"
    check_device_form "$build/lib/$LIB"
    install_file "$build/lib/$LIB" "$dir/soundfx/$LIB"
done

# The adapter: in both builds or in neither (a device's AIDL effect factory
# reads lib64 only, but a 32-bit audio server may host the legacy library).
aidl=0
if [ -f "$ARMHF/lib/$AIDL_LIB" ] || [ -f "$AARCH64/lib/$AIDL_LIB" ]; then
    [ -f "$AARCH64/lib/$AIDL_LIB" ] || fail "$AIDL_LIB is in $ARMHF/lib but not in $AARCH64/lib"
    aidl=1
    install_file "$AARCH64/lib/$AIDL_LIB" "lib64/soundfx/$AIDL_LIB"
    if [ -f "$ARMHF/lib/$AIDL_LIB" ]; then
        install_file "$ARMHF/lib/$AIDL_LIB" "lib/soundfx/$AIDL_LIB"
    fi
fi

install_file "$ROOT/data/zelm_conf.ini" etc/zelm_conf.ini
# The entries come from the host build's library, which zelmfx loads: a
# host cannot load the ARM libraries, and both forms are built from the same
# sources, so they describe the same effects under the same uuids (the XML
# names the library by its file name only).
"$ZELMFX" describe --effects-xml >"$OUT/etc/audio_effects.xml" 2>/dev/null ||
    fail "zelmfx describe --effects-xml failed"
if [ "$aidl" = 1 ]; then
    "$ZELMFX" describe --aidl --effects-xml >"$OUT/etc/audio_effects_config.xml" 2>/dev/null ||
        fail "zelmfx describe --effects-xml --aidl failed"
fi
chmod 644 "$OUT"/etc/*.xml

manifest="$(
    cd "$OUT"
    find . -type f ! -name MANIFEST | sed 's#^\./##' | LC_ALL=C sort | while read -r f; do
        printf '%s %s %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"
    done
)"
printf '%s\n' "$manifest" >"$OUT/MANIFEST"
echo "device-package: $OUT"
cat "$OUT/MANIFEST"
