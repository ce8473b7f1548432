#!/usr/bin/env bash
# Writes the help of every zelmfx command (zelmfx help --all) into docs/zelmfx.md
# between its two markers; the test ZelmfxTest.ReadmeHoldsTheCurrentHelp
# fails while the two differ. Usage: bash scripts/readme-help.sh [ZELMFX]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZELMFX="${1:-$ROOT/build/bin/zelmfx}"
HELP="$(mktemp)"
trap 'rm -f "$HELP" "$HELP.readme"' EXIT
"$ZELMFX" help --all >"$HELP"
awk -v help="$HELP" '
    /^<!-- zelmfx help --all: begin -->$/ {
        print; print "```"; while ((getline line < help) > 0) print line; skip = 1; next
    }
    /^<!-- zelmfx help --all: end -->$/ { print "```"; print; skip = 0; next }
    skip == 0 { print }
 ' "$ROOT/docs/zelmfx.md" >"$HELP.readme"
if ! grep -q '^<!-- zelmfx help --all: end -->$' "$HELP.readme"; then
    echo "error: docs/zelmfx.md has no zelmfx help markers" >&2
    exit 1
fi
cp "$HELP.readme" "$ROOT/docs/zelmfx.md"
echo "docs/zelmfx.md: zelmfx help updated from $ZELMFX"
