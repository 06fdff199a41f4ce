#!/usr/bin/env bash
# Tries the whole setup flow offline: builds the test build (which talks to the
# local service stand-in instead of the real service), starts the stand-in and
# `velnor setup` with a temporary HOME, and opens the page in the browser.
# Any key that starts with the build's key prefix (vn-) is accepted.
# Ctrl+C ends the demo and removes the temporary home.
#
#   scripts/demo-wizard.sh [claude|codex|aider|continue]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELNOR_DEMO_BUILD:-$root/build-demo}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S "$root" -B "$build" "${generator[@]}" -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2 --target velnor velnor-standin

work=$(mktemp -d)
home=$work/home
mkdir "$home"
standin=""
cleanup() {
  if [ -n "$standin" ]; then kill "$standin" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The build talks to the stand-in's fixed port; go on only once the stand-in
# says it listens there, never against whatever else might hold the port.
mkfifo "$work/ready"
"$build/tests/velnor-standin" > "$work/ready" &
standin=$!
if ! read -r -t 20 line < "$work/ready" || [[ "$line" != listening* ]]; then
  echo "Demo: the service stand-in did not start (see its message above; is port 47611 taken by another program?)." >&2
  exit 1
fi
echo "Demo: stand-in ${line}; temporary HOME $home; any key that starts with vn- works, e.g. vn-demo-key."
HOME=$home "$build/velnor" setup "$@"
