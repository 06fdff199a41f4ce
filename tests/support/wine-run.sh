#!/bin/sh
# Runs a Windows program of the Windows test build under wine: the build's
# CMAKE_CROSSCOMPILING_EMULATOR (scripts/windows-build.sh sets it), so ctest
# runs every Windows test through it.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#   wine-run.sh PREFIX --prepare [DLL...]
#
# PREFIX is the wine prefix of the build. It is made on first use (Windows 10,
# as the clients' Node runtime wants), and a persistent wine server and wine's
# services are kept for it: started by a program under ctest, they would hold
# ctest's pipe after the program ends. `wineserver -k` with WINEPREFIX=PREFIX
# ends them. --prepare only makes the prefix ready, and puts each DLL into its
# system folder (for what wine lacks).
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --prepare [DLL...]" >&2; exit 2; }
prefix=$1
shift
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # What wine starts here outlives the lock: it must not hold it (9>&-).
  if [ ! -f "$prefix/.velnor-ready" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    "$wine" winecfg -v win10 </dev/null >/dev/null 2>&1 9>&-
    touch "$prefix/.velnor-ready"
  fi
  # The wine server makes every socket of the programs it serves, in its own
  # network namespace: one kept from a run in another namespace (the tests run
  # in a private one of their own) would reach ports outside it. It is ended
  # here, and one started for this namespace.
  namespace=$(readlink /proc/self/ns/net 2>/dev/null || echo unknown)
  if [ "$(cat "$prefix.netns" 2>/dev/null || true)" != "$namespace" ]; then
    "$server" -k </dev/null >/dev/null 2>&1 9>&- || true
    echo "$namespace" >"$prefix.netns"
  fi
  # One server for the prefix, kept after its last program ends, and wine's
  # own services (started by wineboot) with it, neither holding the streams of
  # the program that happens to run first; when they run already, these
  # return at once.
  "$server" -p </dev/null >/dev/null 2>&1 9>&- || true
  "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"

if [ "$1" = "--prepare" ]; then
  shift
  for dll in "$@"; do
    cp "$dll" "$prefix/drive_c/windows/system32/"
  done
  exit 0
fi
exec "$wine" "$@"
