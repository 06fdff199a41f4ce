#!/usr/bin/env bash
# Cross-builds velnor for Windows on x86_64 with mingw-w64 (cmake/mingw-w64.cmake),
# warnings as errors, into build/windows/velnor.exe, and zips it with the
# README's section on Windows into build/package (cpack); with --test it builds the
# test build for Windows instead (build/windows-test: the program against the
# service stand-in, and its tests) and runs the tests under wine through ctest.
# scripts/install-deps.sh --test installs the toolchain and wine; libcurl for
# Windows comes from scripts/windows-curl.sh.
#
#   scripts/windows-build.sh [--test] [NATIVE_BUILD]
#
# NATIVE_BUILD is a build for this machine whose velnor-page-tables writes the
# page's tables (a cross build cannot run its own); without it one is built in
# build/windows-host. The tests also use its velnor-standin and test
# certificate authority, so with --test it must be a test build, built
# (default build/test, as scripts/test.sh makes it). The tests run in a wine
# prefix of their own in build/windows-test, inside a private network
# namespace that this script makes for them (as root, or in a user namespace of
# its own), where the stand-in and the clients reach nothing else: programs
# under wine cannot make one themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
want_tests=0
native=
for arg in "$@"; do
  case "$arg" in
    --test) want_tests=1 ;;
    -*) echo "usage: $0 [--test] [NATIVE_BUILD]" >&2; exit 2 ;;
    *) native=$arg ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$want_tests" = 1 ] && [ -z "$native" ]; then
  native=build/test
fi
if [ -z "$native" ]; then
  cmake -S . -B build/windows-host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/windows-host --target velnor-page-tables -j "$jobs"
  native=build/windows-host
fi
native=$(cd "$native" && pwd)
page_tables=$native/velnor-page-tables
[ -x "$page_tables" ] || { echo "$page_tables is missing: build $native first" >&2; exit 1; }
if [ "$want_tests" = 1 ] && [ ! -x "$native/tests/velnor-standin" ]; then
  echo "$native/tests/velnor-standin is missing: $native must be a test build, built (scripts/test.sh makes build/test)" >&2
  exit 1
fi
curl_root=$(scripts/windows-curl.sh)
# shellcheck source=scripts/compiler-cache.sh
source scripts/compiler-cache.sh

if [ "$want_tests" = 0 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELNOR_CURL_ROOT="$curl_root" \
    -DVELNOR_PAGE_TABLES_COMMAND="$page_tables" -DVELNOR_WERROR=ON "${compiler_cache[@]}" >/dev/null
  cmake --build build/windows --target velnor bare_start -j "$jobs"
  file build/windows/velnor.exe
  cpack --config build/windows/CPackConfig.cmake -B build/package >/dev/null
  python3 -m zipfile -l build/package/velnor-*-windows-x86_64.zip
  exit 0
fi

out=build/windows-test
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  echo "wine is missing: run scripts/install-deps.sh --test" >&2
  exit 1
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELNOR_CURL_ROOT="$curl_root" \
  -DVELNOR_PAGE_TABLES_COMMAND="$page_tables" -DVELNOR_WERROR=ON -DVELNOR_BUILD_TESTS=ON \
  -DVELNOR_TEST_SERVICE=ON -DVELNOR_TEST_NATIVE_BUILD="$native" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${compiler_cache[@]}" \
  >/dev/null
cmake --build "$out" -j "$jobs"
private=(unshare -n)
[ "$(id -u)" -eq 0 ] || private=(unshare -r -n)
# One wine server for the whole run, started in the namespace and ended with it.
"${private[@]}" sh -c 'ip link set lo up && tests/support/wine-run.sh "$1" --prepare &&
  { ctest --test-dir "$2" --output-on-failure -j "$3"; status=$?; WINEPREFIX=$1 /usr/lib/wine/wineserver -k; exit $status; }' \
  sh "$root/$out/wine-prefix" "$out" "$jobs"
