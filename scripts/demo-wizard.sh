#!/bin/sh
# Tries the whole setup flow offline: builds the test build (which talks to the
# local service stand-in instead of the real service), starts the stand-in and
# `velnor setup` with a temporary HOME, and opens the page in the browser.
# Any key that starts with the build's key prefix (vn-) is accepted.
# Ctrl+C ends the demo and removes the temporary home.
#
#   scripts/demo-wizard.sh [claude|codex|aider|continue]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELNOR_DEMO_BUILD:-$root/build-demo}
generator=""
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" $generator -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2 --target velnor velnor-standin

home=$(mktemp -d)
standin=""
cleanup() {
  if [ -n "$standin" ]; then kill "$standin" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$build/tests/velnor-standin" &
standin=$!
sleep 1
echo "Demo: temporary HOME $home; any key that starts with vn- works, e.g. vn-demo-key."
HOME=$home "$build/velnor" setup "$@"
