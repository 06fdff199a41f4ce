#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file under
# src/ that a build compiles, with that build's compile commands; any finding
# fails the run. The build must have been configured with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON and built (the page's sources are generated).
#
#   scripts/tidy.sh [BUILD_DIR]    (default build/test, as scripts/test.sh makes it)
#
# For a Windows build (cmake/mingw-w64.cmake) clang-tidy is told the target and
# the cross compiler's own header folders, and checks the Windows files
# (*_windows.cpp) alone: the rest is the same in a build for this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$build/compile_commands.json is missing: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
  echo "clang-tidy is missing: scripts/install-deps.sh --test installs it" >&2
  exit 2
}
jobs=$(nproc 2>/dev/null || echo 2)
src=$PWD/src/
mapfile -t files < <(grep -o '"file": "[^"]*"' "$build/compile_commands.json" | cut -d'"' -f4 |
  grep -F "$src" | sort -u)
extra=(--extra-arg=-Wno-unknown-warning-option)
cross=$(grep -o -m 1 '[^ "]*-w64-mingw32-g++[^ "]*' "$build/compile_commands.json" || true)
if [ -n "$cross" ]; then
  mapfile -t files < <(printf '%s\n' "${files[@]}" | grep '_windows\.cpp$')
  extra+=(--extra-arg=--target=x86_64-w64-mingw32)
  # Not GCC's own folders of compiler headers: clang brings its own.
  while read -r dir; do
    case "$dir" in */lib/gcc/*/include | */lib/gcc/*/include-fixed) continue ;; esac
    extra+=("--extra-arg=-isystem$dir")
  done < <(echo | "$cross" -xc++ -E -v - 2>&1 | sed -n '/^#include <...> search starts here:/,/^End of search list./p' |
    sed -n 's/^ \(\/.*\)$/\1/p')
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "no file under $src in $build/compile_commands.json" >&2
  exit 2
fi
echo "clang-tidy: ${#files[@]} files under src/, $jobs at a time"
# The build's GCC warning options that clang does not know are no finding, and
# clang-tidy's count of the warnings it hid in library headers is no news.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$jobs" "$tidy" --quiet -p "$build" "${extra[@]}" \
    2> >(grep -v -E '^[0-9]+ warnings? (generated|treated as errors)\.?$' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found faults (above); fix them or keep one with NOLINT(check) and the reason" >&2
  exit 1
fi
echo "clang-tidy: no findings"
