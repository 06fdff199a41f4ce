#!/bin/sh
# Runs the setup page's browser test: installs playwright-core from the lock file
# into WORKDIR (no browser is downloaded; Debian's /usr/bin/chromium is used) and
# runs the test with Node's test runner, inside a private network of its own made
# by PRIVATE_NETWORK (velnor-private-network; its exit status 77 is a skip).
#
#   run_browser_test.sh VELNOR_BINARY VELNOR_STANDIN WORKDIR KEY_PREFIX PRIVATE_NETWORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$3
if [ ! -x /usr/bin/chromium ]; then
  echo "browser test: /usr/bin/chromium is missing (Debian package chromium)" >&2
  exit 1
fi
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/wizard_browser.test.mjs" "$work/"
cd "$work"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error
VELNOR_BINARY=$1 VELNOR_STANDIN=$2 VELNOR_ARTIFACTS=$work/artifacts VELNOR_KEY_PREFIX=$4 \
  exec "$5" node --test --test-reporter=tap wizard_browser.test.mjs
