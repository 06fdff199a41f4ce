#!/bin/sh
# Installs the real Claude Code and Codex pinned in package-lock.json into
# node_modules beside this script, for the real-client tests. Does nothing when
# what is installed was installed from this very lock file; fails when the npm
# registry or a client cannot be had (the tests then skip and say so).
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
