#!/usr/bin/env bash
# The Codex history import on a generated official Codex home (20,000 threads
# by default, rows in every copied table, rollouts of mixed sizes), measured in
# threads per second and rollout bytes per second against cp in the same run.
# Usage: bench/codex_history.sh [build-dir [threads]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-codex}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target bench_codex_history >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_codex_history" "$work/run" "${2:-20000}"
