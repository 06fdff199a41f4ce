#!/usr/bin/env bash
# Start-up time of the commands that never touch the network, against a plain C++
# program (bench/bare_start.cpp) built by the same CMake with the same flags, in
# one hyperfine run. Usage: bench/start_time.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target velnor bare_start >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.velnor/claude"
printf '{\n  "key": "vn-bench",\n  "model": "claude-sonnet-5-5"\n}' > "$home/.velnor/claude/connection.json"
HOME="$home" hyperfine -N --warmup 100 --runs "${RUNS:-2000}" \
  --command-name "plain C++ program" "$build/bench/bare_start" \
  --command-name "velnor status" "$build/velnor status" \
  --command-name "velnor version" "$build/velnor version"
echo
echo "Libraries loaded at start:"
ldd "$build/velnor" | awk '{print "  " $1}'
