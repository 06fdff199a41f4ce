#!/usr/bin/env bash
# Whole-process time and TLS handshakes of `velnor desktop open codex` against the
# service stand-in (Release, test service settings, the recording open command),
# next to curl making one request and `velnor version`, in one run.
# Usage: bench/desktop_open.sh [build-dir [runs]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-desktop}
command -v curl >/dev/null || { echo "needs the curl program (apt-get install curl)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON \
  -DVELNOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target velnor velnor-record-open bench_desktop_open >/dev/null
"$build/bench/bench_desktop_open" "${2:-50}"
