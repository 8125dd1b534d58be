#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format and the style in .clang-format.
# Usage: scripts/format.sh           format every tracked .cpp and .h in place
#        scripts/format.sh --check   change nothing; fail with one line naming what is unformatted
# Debian 12's clang-format (14) is the formatter: another version may format differently.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

command -v clang-format >/dev/null || { echo "format: clang-format is missing (bash scripts/install-deps.sh)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" != --check ]; then
    clang-format -i "${files[@]}"
    exit 0
fi

unformatted=()
for f in "${files[@]}"; do
    clang-format "$f" | cmp -s - "$f" || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "format: ${#unformatted[@]} file(s) not formatted, run bash scripts/format.sh: ${unformatted[*]}" >&2
    exit 1
fi
echo "format: all ${#files[@]} C++ files formatted"
