#!/usr/bin/env bash
# Installs what is missing, checks that every C++ source is formatted
# (scripts/check-format.sh), builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer against the local service stand-in (warnings are
# errors), runs clang-tidy over src/ with that build's compile commands
# (scripts/tidy.sh; any finding fails), runs each fuzz target for FUZZ_SECONDS
# (default 60; 0 skips fuzzing; as many targets at once as there are cores,
# scripts/fuzz.sh), runs the wizard's tests under
# ThreadSanitizer (its server answers on an I/O thread and runs actions on
# another), the work-ahead primitive's (base/work_ahead.h) and the history
# imports' (they copy files on threads of their own, and the Claude one flushes
# on one; their deadline tests run with those threads too), cross-builds the
# program for macOS (scripts/macos-build.sh), cross-builds the program and its
# tests for Windows, runs those under wine and clang-tidy over the Windows files
# (scripts/windows-build.sh), and last runs every test. The builds go through
# ccache (scripts/compiler-cache.sh), so a later run, from this clone or a fresh
# one, compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]]; then
  echo "FUZZ_SECONDS must be a whole number of seconds, not $fuzz_seconds" >&2
  exit 2
fi
scripts/install-deps.sh --test
source scripts/compiler-cache.sh
scripts/check-format.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_WERROR=ON \
  -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON -DVELNOR_SANITIZE=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${compiler_cache[@]}" >/dev/null
cmake --build build/test -j "$jobs"
scripts/tidy.sh build/test
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh "$fuzz_seconds"
fi

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_WERROR=ON \
  -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON -DVELNOR_TSAN=ON "${compiler_cache[@]}" >/dev/null
cmake --build build/tsan -j "$jobs" --target wizard_tests base_tests history_tests
(cd build/tsan/tests && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./wizard_tests)
(cd build/tsan/tests && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./base_tests \
  --gtest_filter='WorkAhead.*')
(cd build/tsan/tests && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ./history_tests \
  --gtest_filter='CodexRolloutCopier.*:ImportCodexHistory.*:ClaudeHistory.*:HistoryWriteFailures.*:ImportCopyDurability.*')

scripts/macos-build.sh build/test/velnor-page-tables

# The Windows tests use build/test's stand-in and certificate authority; then
# the program as shipped, and its zip.
scripts/windows-build.sh --test build/test
scripts/tidy.sh build/windows-test
scripts/windows-build.sh build/test

# Last, so that its summary closes the run. Every test runs in a private network
# of its own, so all run side by side; most of them wait on child processes and
# sockets, so twice as many as there are cores keep the cores busy.
ctest --test-dir build/test --output-on-failure -j "$((jobs * 2))"
