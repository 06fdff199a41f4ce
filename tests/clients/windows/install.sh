#!/bin/sh
# Installs the Windows builds of Claude Code and Codex pinned in package-lock.json
# into node_modules beside this script (.npmrc asks npm for win32 on x64 and
# runs no install script: the packages carry claude.exe and codex.exe
# themselves), for the Windows real-client tests under wine; when they cannot
# be had, those tests skip and say so.
set -eu
exec "$(dirname "$0")/../../../scripts/install-pinned.sh" "$(dirname "$0")"
