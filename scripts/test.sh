#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer against the local service stand-in, runs each fuzz
# target for a minute (scripts/fuzz.sh), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELNOR_BUILD_TESTS=ON -DVELNOR_TEST_SERVICE=ON -DVELNOR_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"
scripts/fuzz.sh 60
ctest --test-dir build/test --output-on-failure -j "$jobs"
