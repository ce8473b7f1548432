#!/usr/bin/env bash
# Formats every C++ source of the project with the repository's
# .clang-format; with --check, lists the files that would change and fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
CLANG_FORMAT="${CLANG_FORMAT:-$(command -v clang-format || command -v clang-format-14 || true)}"
if [ -z "$CLANG_FORMAT" ]; then
    echo "error: clang-format not found (Debian package clang-format)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [ ${#files[@]} -eq 0 ]; then
    echo "error: no C++ source found (run inside the git checkout)" >&2
    exit 1
fi
if [ "${1:-}" = "--check" ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! "$CLANG_FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1; then
            echo "needs formatting: $f"
            bad=1
        fi
    done
    [ "$bad" -eq 1 ] || echo "${#files[@]} files formatted as .clang-format wants"
    exit "$bad"
fi
"$CLANG_FORMAT" -i "${files[@]}"
echo "formatted ${#files[@]} files"
