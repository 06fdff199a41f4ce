#!/bin/sh
# Installs the real terminal clients (Claude Code, Codex, OpenCode, Qwen Code,
# the Continue CLI, the GitHub Copilot CLI, Pi, Cline) pinned in package-lock.json
# into node_modules beside this script, for the real-client tests; when they
# cannot be had, the tests skip and say so.
set -eu
exec "$(dirname "$0")/../../scripts/install-pinned.sh" "$(dirname "$0")"
