#!/usr/bin/env bash
# Start-up time of velnor.exe under wine, `version` and `status` (one saved
# connection), against a plain C++ program cross-built with the same flags
# (bench/bare_start.cpp as bare_start.exe), in one hyperfine run; then the size
# of each program and of the zip. Builds build/windows (Release) through
# scripts/windows-build.sh; wine runs in a prefix of its own there, with a
# persistent wine server started first, so no run pays for starting one.
# Usage: bench/windows_start.sh [NATIVE_BUILD]   (as scripts/windows-build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh "$@" >/dev/null
prefix=$PWD/build/windows/wine-prefix
run=$PWD/tests/support/wine-run.sh
"$run" "$prefix" --prepare
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# The prefix's user profile folder is the program's home under wine.
profile=$(ls -d "$prefix"/drive_c/users/*/ | grep -v '/Public/$' | head -n 1)
mkdir -p "$profile/.velnor/claude"
printf '{\n  "key": "vn-bench",\n  "model": "claude-sonnet-5-5"\n}' >"$profile/.velnor/claude/connection.json"
hyperfine -N --output=pipe --warmup 5 --runs "${RUNS:-100}" \
  --command-name "plain C++ program" "$run $prefix build/windows/bare_start.exe" \
  --command-name "velnor.exe version" "$run $prefix build/windows/velnor.exe version" \
  --command-name "velnor.exe status" "$run $prefix build/windows/velnor.exe status"
echo
echo "Sizes (bytes):"
for file in build/windows/bare_start.exe build/windows/velnor.exe build/package/velnor-*-windows-x86_64.zip; do
  printf '  %-50s %s\n' "$file" "$(stat -c %s "$file")"
done
