#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format (clang-format 14): lists every
# file that clang-format would change and fails when there is one. Changes
# nothing; `clang-format -i FILE` formats a listed file.
#
#   scripts/check-format.sh [FILE...]    (default: every tracked source file)
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "clang-format is missing: scripts/install-deps.sh --test installs it" >&2
  exit 2
}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- src tests bench fuzz tools | grep -E '\.(cpp|h)$')
fi
unformatted=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "not formatted as .clang-format says (${#unformatted[@]} of ${#files[@]} files):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "all ${#files[@]} files are formatted"
