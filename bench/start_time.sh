#!/usr/bin/env bash
# Start-up time of the commands that never touch the network, against a plain C++
# program (bench/bare_start.cpp) built by the same CMake with the same flags, in
# one hyperfine run. Every command writes into a pipe, as the desktop applications
# read the credential helper (`velnor desktop credential claude`), which refuses
# any other output. Usage: bench/start_time.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-start}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target velnor bare_start >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.velnor/claude"
printf '{\n  "key": "vn-bench",\n  "model": "claude-sonnet-5-5"\n}' > "$home/.velnor/claude/connection.json"
HOME="$home" hyperfine -N --output=pipe --warmup 100 --runs "${RUNS:-2000}" \
  --command-name "plain C++ program" "$build/bench/bare_start" \
  --command-name "velnor status" "$build/velnor status" \
  --command-name "velnor version" "$build/velnor version" \
  --command-name "velnor desktop credential claude" "$build/velnor desktop credential claude"

# Instruction counts are repeatable whatever else the machine is doing.
if command -v valgrind >/dev/null 2>&1; then
  echo
  echo "Instructions executed (callgrind):"
  for cmd in "$build/bench/bare_start" "$build/velnor status" "$build/velnor version" \
    "$build/velnor desktop credential claude"; do
    # shellcheck disable=SC2086
    n=$(HOME="$home" valgrind --tool=callgrind --callgrind-out-file=/dev/null $cmd 2>&1 > >(cat >/dev/null) |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    printf '  %-40s %s\n' "$cmd" "$n"
  done
fi
echo
echo "Libraries loaded at start:"
ldd "$build/velnor" | awk '{print "  " $1}'
