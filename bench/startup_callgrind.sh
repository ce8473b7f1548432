#!/usr/bin/env bash
# Instructions from dlopen of the effect library to its first main effect
# (bench/startup.cpp, BM_LoadToFirstEffect), counted by callgrind over every
# thread, and split: the dynamic linker's share (loading and relocating the
# effect library, then the engine it opens at the first effect and the
# lookups of the engine's entry points) and the library's own (its static
# initialisers and the first create_effect less the engine's dlopen and
# dlsym). Then the heap an idle main effect holds
# (bench_idle_effect, at 32 effects).
# Every symbol is bound when its library is loaded (LD_BIND_NOW), as a
# device's linker always binds: otherwise the first call into each function
# of the libraries the benchmark loaded at its start (the platform layer,
# the C and C++ libraries) is resolved then, and that linker work would count
# as the library's own wherever the first call falls.
#   bench/startup_callgrind.sh [build/bin]
set -euo pipefail
BIN="${1:-build/bin}"
command -v valgrind >/dev/null || { echo "error: valgrind not found" >&2; exit 1; }
command -v callgrind_annotate >/dev/null || { echo "error: callgrind_annotate not found" >&2; exit 1; }
tmp="$(mktemp -d "${TMPDIR:-/tmp}/startup-callgrind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

LD_BIND_NOW=1 valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/out" \
    "$BIN/bench_startup" --benchmark_filter='^BM_LoadToFirstEffect' >/dev/null 2>&1
total="$(awk '/^(summary|totals):/ {print $2; exit}' "$tmp/out")"
# Inclusive counts of the functions the split needs (all calls summed).
callgrind_annotate --inclusive=yes --threshold=100 "$tmp/out" >"$tmp/inclusive" 2>/dev/null
inclusive() {
    awk -v f="$1" 'index($0, f) { gsub(",", "", $1); print $1; exit }' "$tmp/inclusive"
}
dlopen="$(inclusive 'dlopen.c:dlopen@')"
create="$(inclusive 'CEffectsManager.cpp:OrvexFX::CEffectsManager::ZelmAudioEffectCreate(')"
init="$(inclusive 'dl-init.c:_dl_init ')"
# The engine's entry points, looked up by the library (dlsym's callers).
callgrind_annotate --tree=caller --inclusive=yes --threshold=100 "$tmp/out" >"$tmp/callers" 2>/dev/null
lookups="$(awk '/^ *$/ { n = 0; next }
    index($0, "< ") && index($0, "CAlgFXWrapper") { gsub(",", "", $1); c[++n] = $1; next }
    index($0, "*  ") && index($0, "dlsym.c:dlsym@") { for (i = 1; i <= n; ++i) s += c[i]; print s + 0; exit }' "$tmp/callers")"
for v in total dlopen create init lookups; do
    [ -n "${!v}" ] || { echo "error: no count for $v" >&2; exit 1; }
done
# dlopen's count holds both loads: the effect library's (everything
# measured but the first create) and the engine's (inside the create).
outer=$((total - create))
engine=$((dlopen - outer))
own=$((init + create - engine - lookups))
printf 'dlopen -> first effect: %d instructions over all threads\n' "$total"
printf '  dynamic linker: %d (the effect library %d, the engine %d and its %d of lookups)\n' \
    $((outer - init + engine + lookups)) $((outer - init)) "$engine" "$lookups"
printf "  the library's own: %d (static initialisers %d, first create_effect %d)\n" \
    "$own" "$init" $((create - engine - lookups))
"$BIN/bench_idle_effect" 2>/dev/null | sed -n 's/.*BM_IdleEffects.* \([0-9.]* KiB and [0-9.]* allocations.*\)/idle main effect: \1/p'
