#!/usr/bin/env bash
# Tries the whole setup flow offline: builds the test build (which talks to the
# local service stand-in instead of the real service), starts the stand-in and
# `velnor setup` with a temporary HOME, and opens the page in the browser.
# The page is this platform's own (the desktop applications only on macOS), and
# the stand-in's catalogue holds every client's preferred models, so each client
# starts at its own default model as against the service.
# Any key that starts with the build's key prefix (vn-) is accepted.
# Ctrl+C ends the demo and removes the temporary home.
#
#   scripts/demo-wizard.sh [claude|codex|aider|continue|opencode|qwen]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELNOR_DEMO_BUILD:-$root/build-demo}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

# The test service alone would offer the desktop applications everywhere.
desktop_apps=OFF
if [ "$(uname -s)" = Darwin ]; then desktop_apps=ON; fi

cmake -S "$root" -B "$build" "${generator[@]}" -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON \
  -DVELNOR_DESKTOP_APPS="$desktop_apps" -DCMAKE_BUILD_TYPE=Debug >/dev/null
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
"$build/tests/velnor-standin" --preferred-models > "$work/ready" &
standin=$!
if ! read -r -t 20 line < "$work/ready" || [[ "$line" != listening* ]]; then
  echo "Demo: the service stand-in did not start (see its message above; is port 47611 taken by another program?)." >&2
  exit 1
fi
echo "Demo: stand-in ${line}; temporary HOME $home; any key that starts with vn- works, e.g. vn-demo-key."
HOME=$home "$build/velnor" setup "$@"
