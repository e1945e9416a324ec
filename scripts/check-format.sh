#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what clang-format
# makes of it (.clang-format). Usage: scripts/check-format.sh [BASE]
# With BASE (a commit), only the files changed since BASE are checked;
# without, every tracked file (a fresh clone has no base to compare with).
set -euo pipefail
cd "$(dirname "$0")/.."

patterns=('*.cpp' '*.h' '*.c' '*.hpp')
if [ $# -ge 1 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- "${patterns[@]}")
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Not formatted: run clang-format -i on the files above." >&2
  exit 1
fi
echo "clang-format: ${#files[@]} files checked"
