#!/usr/bin/env bash
# Builds the library and zelmfx, describes the library, then runs a
# generated demo signal through the main effect on the bundled defaults (the
# effect recording its input and output), then on the demo presets with and
# without the "bass" tag, prints what the tag changes per octave band, and
# ends with the presets' measured frequency response in build/demo/response.svg.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh

ensure_packages cmake ninja-build g++ pkg-config libsndfile1-dev nlohmann-json3-dev libfftw3-dev \
    libcli11-dev libtinyxml2-dev libcpp-httplib-dev

BUILD="$ROOT/build"
OUT="$BUILD/demo"
echo "== build (host, tools) in $BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELM_BUILD_TOOLS=ON -DZELM_BUILD_TESTS=OFF -DZELM_BUILD_BENCH=OFF >/dev/null
ninja -C "$BUILD" -j "$(jobs_count)"

ZELMFX="$BUILD/bin/zelmfx"
LIB="$BUILD/lib/libzelmeffect-cembedded.so"
mkdir -p "$OUT"
# The bundled defaults go into a host root that stands in for the device's
# file system: device paths such as /vendor/etc/zelm_conf.ini resolve under it.
HOST_ROOT="$OUT/root"
mkdir -p "$HOST_ROOT/vendor/etc"
if [ -f data/zelm_conf.ini ]; then
    cp data/zelm_conf.ini "$HOST_ROOT/vendor/etc/zelm_conf.ini"
fi
ROOT_OPT=(--root "$HOST_ROOT")
echo
echo "== zelmfx describe --conf $LIB"
"$ZELMFX" "${ROOT_OPT[@]}" describe --conf "$LIB"

echo
echo "== zelmfx gen $OUT/demo_in.wav"
"$ZELMFX" gen "$OUT/demo_in.wav"

# The bundled demo presets go where a device keeps them.
cp "$BUILD/data/demo.zps" "$HOST_ROOT/vendor/etc/demo.zps"
PRESETS=/vendor/etc/demo.zps
# Platform level 33: the session-0 effect on io 13 is the master, as on a
# current phone. Headphones are plugged in at 2 s.
PROCESS=("$ZELMFX" "${ROOT_OPT[@]}" --prop ro.build.version.sdk=33 process "$LIB"
    "$OUT/demo_in.wav")
REPLAY=(--presets "$PRESETS" --at 2s:device=0x8)

status=0
echo
echo "== zelmfx process (main effect), the effect recording its input and output"
# The effect records its own input and output (the library's recorder).
rm -rf "$OUT/recording"
"$ZELMFX" "${ROOT_OPT[@]}" process "$LIB" "$OUT/demo_in.wav" "$OUT/demo_out.wav" \
    --record "$OUT/recording" || status=$?

echo
echo "== the effect's recording"
ls -l "$OUT"/recording/zelmfx_*.wav 2>/dev/null || echo "(no recording files)"

echo
echo "== zelmfx process: demo presets, speaker then headphones at 2 s (library log: $OUT/presets.log)"
"${PROCESS[@]}" "$OUT/demo_presets.wav" "${REPLAY[@]}" 2>"$OUT/presets.log" || status=$?

echo
echo "== zelmfx process: the same with the \"bass\" tag (0x1) enabled (library log: $OUT/bass.log)"
"${PROCESS[@]}" "$OUT/demo_bass.wav" "${REPLAY[@]}" --tag-enable 0x1 2>"$OUT/bass.log" ||
    status=$?

echo
echo "== zelmfx bands: what the bass tag changes (A: demo presets, B: with bass)"
"$ZELMFX" bands "$OUT/demo_presets.wav" "$OUT/demo_bass.wav" || status=$?

echo
echo "== zelmfx response: the demo presets measured with a sine sweep (speaker, headphones," \
    "headphones with the bass tag, and what the tag changes)"
"$ZELMFX" --prop ro.build.version.sdk=33 response "$LIB" --presets "$BUILD/data/demo.zps" \
    --state "speaker: om=1 sm=2" --state "headphones: om=2 sm=2" \
    --state "headphones+bass: om=2 sm=2 tags=0x1" --diff headphones headphones+bass \
    --csv "$OUT/response.csv" --svg "$OUT/response.svg" || status=$?

echo
echo "== zelmfx graph: a phone's audio graph, music with a notification over it" \
    "(data/graph/music_notification.txt; library log: $OUT/graph.log)"
"$ZELMFX" "${ROOT_OPT[@]}" --prop ro.build.version.sdk=33 graph --lib "$LIB" \
    --presets "$PRESETS" "$ROOT/data/graph/music_notification.txt" 2>"$OUT/graph.log" ||
    status=$?

echo
if [ "$status" -eq 0 ]; then
    echo "demo: every command succeeded; output in $OUT (demo_out.wav, demo_presets.wav," \
        "demo_bass.wav, recording/, response.csv)"
else
    echo "demo: a step exited with $status (see the command statuses above);" \
        "output in $OUT"
fi
echo "frequency response of the demo presets: $OUT/response.svg"
echo "live tuning in the browser: $ZELMFX gen --seconds 600 $OUT/long.wav &&" \
    "$ZELMFX process --tune 9999 --presets $BUILD/data/demo.zps $OUT/long.wav $OUT/tuned.wav," \
    "then in another shell:"
echo "  $ZELMFX console --connect 127.0.0.1:9999 --presets $BUILD/data/demo.zps" \
    "--params $ROOT/data/console_params.json (and open the address it prints)"
exit "$status"
