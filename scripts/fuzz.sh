#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS, starting from its
# corpus in fuzz/corpus/<target>/. Inputs that reach new code are written to
# build/fuzz/found/<target>/, never into the repository; a crash or a failed
# invariant is saved under build/fuzz/crashes/ and makes the script exit 1.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     # default: 60 seconds each, every target
#
# A finding worth keeping as a seed is copied into fuzz/corpus/<target>/ by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_reader catalogue_reply wizard_request continue_quote claude_record bridge_request thread_name_line)

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/crashes"
failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/found/$target"
  log="$build/$target.log"
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" "$build/found/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, ${coverage:-cov: ?}, no failure"
  else
    failed=1
    echo "fuzz $target: FAILED after ${runs:-?} executions (status $status); input saved in $build/crashes/"
    grep -m 20 -E 'ERROR|invariant failed|SUMMARY|Test unit written' "$log" || tail -20 "$log"
  fi
done
exit "$failed"
