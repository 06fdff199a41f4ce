#!/bin/sh
# Installs the Zig pinned in package-lock.json into node_modules beside this
# script, for the macOS cross build (scripts/macos-build.sh). Does nothing when
# what is installed was installed from this very lock file; fails when the npm
# registry cannot be had.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stamp=$here/node_modules/.velnor-lock
if [ -f "$stamp" ] && cmp -s "$here/package-lock.json" "$stamp"; then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is missing" >&2; exit 1; }
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
