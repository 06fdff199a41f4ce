#!/bin/sh
# Installs the Zig pinned in package-lock.json into node_modules beside this
# script, for the macOS cross build (scripts/macos-build.sh).
set -eu
exec "$(dirname "$0")/../../scripts/install-pinned.sh" "$(dirname "$0")"
