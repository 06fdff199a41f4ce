#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS, starting from its
# corpus in fuzz/corpus/<target>/, as many at once as there are cores (each for
# the whole SECONDS). Inputs that reach new code are written to
# build/fuzz/found/<target>/, never into the repository; a crash or a failed
# invariant is saved under build/fuzz/crashes/ and makes the script exit 1.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     # default: 60 seconds each, every target
#
# A finding worth keeping as a seed is copied into fuzz/corpus/<target>/ by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(json_reader catalogue_reply wizard_request continue_quote claude_record bridge_request thread_name_line)
jobs=$(nproc 2>/dev/null || echo 2)

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_FUZZ=ON \
  "${compiler_cache[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/crashes"

# Runs one target; its one-line outcome goes to $build/<target>.outcome, and
# what a failure showed after it.
fuzz_one() {
  local target=$1 log="$build/$1.log" status=0 runs coverage
  mkdir -p "$build/found/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" "$build/found/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, ${coverage:-cov: ?}, no failure" >"$build/$target.outcome"
  else
    {
      echo "fuzz $target: FAILED after ${runs:-?} executions (status $status); input saved in $build/crashes/"
      grep -m 20 -E 'ERROR|invariant failed|SUMMARY|Test unit written' "$log" || tail -20 "$log"
    } >"$build/$target.outcome"
  fi
}

rm -f "$build"/*.outcome
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true  # a target that could not even start shows as having no outcome
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

# The outcomes in the order of the targets, whatever order they ended in.
failed=0
for target in "${targets[@]}"; do
  if [ -f "$build/$target.outcome" ]; then
    cat "$build/$target.outcome"
    grep -q '^fuzz [^ ]*: FAILED' "$build/$target.outcome" && failed=1
  else
    echo "fuzz $target: no outcome (the run did not finish)"
    failed=1
  fi
done
exit "$failed"
