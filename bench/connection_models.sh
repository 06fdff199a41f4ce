#!/usr/bin/env bash
# Wall time and TLS handshakes of one connection check (connectionModels) against
# the service stand-in, next to the curl command-line tool making the same
# requests in the same run. Case A: first candidate up; case B: the first two
# dead (one refusing, one never completing TLS).
# Usage: bench/connection_models.sh [build-dir [runs-A [runs-B]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-service}
command -v curl >/dev/null || { echo "needs the curl program (apt-get install curl)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON >/dev/null
cmake --build "$build" -j2 --target bench_connection_models >/dev/null
"$build/bench/bench_connection_models" "${2:-20}" "${3:-3}"
