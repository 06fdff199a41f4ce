#!/usr/bin/env bash
# Installs what is missing, builds velnor and starts the setup wizard.
# Extra arguments go to `velnor setup` (e.g. scripts/setup.sh codex).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target velnor
exec build/release/velnor setup "$@"
