#!/usr/bin/env bash
# Cross-builds velnor for Windows on x86_64 with mingw-w64 (cmake/mingw-w64.cmake),
# warnings as errors, into build/windows/velnor.exe, and with --test the tests
# of the test build too (against the service stand-in), which it then runs
# under wine through ctest. scripts/install-deps.sh --test installs the
# toolchain and wine; libcurl for Windows comes from scripts/windows-curl.sh.
#
#   scripts/windows-build.sh [--test] [VELNOR_PAGE_TABLES]
#
# VELNOR_PAGE_TABLES is the page generator of a build for this machine (such as
# build/test/velnor-page-tables); without it one is built in build/windows-host.
# With --test the run happens in build/windows-test, in a wine prefix of its
# own there, and should run inside a private network namespace, as every test
# run of this project does (the stand-in takes the test build's fixed ports).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
want_tests=0
page_tables=
for arg in "$@"; do
  case "$arg" in
    --test) want_tests=1 ;;
    -*) echo "usage: $0 [--test] [VELNOR_PAGE_TABLES]" >&2; exit 2 ;;
    *) page_tables=$arg ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)
if [ -z "$page_tables" ]; then
  cmake -S . -B build/windows-host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/windows-host --target velnor-page-tables -j "$jobs"
  page_tables=build/windows-host/velnor-page-tables
fi
page_tables=$(cd "$(dirname "$page_tables")" && pwd)/$(basename "$page_tables")
curl_root=$(scripts/windows-curl.sh)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [ "$want_tests" = 0 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELNOR_CURL_ROOT="$curl_root" \
    -DVELNOR_PAGE_TABLES_COMMAND="$page_tables" -DVELNOR_WERROR=ON "${launcher[@]}" >/dev/null
  cmake --build build/windows --target velnor -j "$jobs"
  file build/windows/velnor.exe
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
  -DVELNOR_TEST_SERVICE=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tests/support/wine-run.sh" \
  "${launcher[@]}" >/dev/null
cmake --build "$out" -j "$jobs"
# One wine server for the whole run: without it each test waits for wine's
# helpers to let go of ctest's pipe.
export WINEPREFIX=$root/$out/wine-prefix WINEDEBUG=-all
tests/support/wine-run.sh --prepare
trap 'WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$out" --output-on-failure -j "$jobs"
