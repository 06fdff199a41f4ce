#!/bin/sh
# Installs the npm packages pinned by DIR/package-lock.json into DIR/node_modules.
# Does nothing when what is installed was installed from this very lock file;
# fails when the npm registry or a package cannot be had.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
here=$(cd "$1" && pwd)
stamp=$here/node_modules/.velnor-lock
if [ -f "$stamp" ] && cmp -s "$here/package-lock.json" "$stamp"; then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "npm is missing" >&2; exit 1; }
cd "$here"
# `npm ci` refuses a lock file that lacks an optional package of another
# platform, which a registry without that platform's build leaves out (OpenCode's
# and Qwen Code's native parts for macOS and Windows on a Linux-only mirror).
# `npm install --no-save` then installs the same locked versions, skipping
# those optional parts, and leaves the lock file as it is.
if ! npm ci --no-audit --no-fund --loglevel=error 2>/dev/null; then
  echo "npm ci refused the lock file; installing its versions with npm install --no-save" >&2
  npm install --no-save --no-audit --no-fund --loglevel=error
fi
cp package-lock.json "$stamp"
