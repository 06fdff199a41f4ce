#!/usr/bin/env bash
# The Claude desktop history import on a synthetic official profile
# (bench/claude_profile.py: 20,000 sessions by default), against cp of the same
# files, in one run. Builds velnor-history-import (Release, no sanitizers).
#
#   bench/history_import.sh [build-dir]     # default build/bench-history
#   SESSIONS=20000 SCALE=1 RUNS=3 SETTLE=3 BENCH_DIR=/tmp
#
# Every timed step starts from the same state: the previous step's output
# removed, `sync`, then SETTLE seconds of rest, so that no step pays for the
# write-back or the freed blocks of another. The page cache is warm for all
# (the generator has just written the files). Each run times:
#   cp -a      the official session records and projects into an empty directory
#   cp+sync    the same followed by a flush of its file system (sync -f): the
#              import puts its copies on stable storage before the records that
#              name them, so this is the fair reference for a whole import
#   cp -an     cp -a -n of the same files over that copy (cp finding everything present)
#   cold       the import into an empty isolated profile, with the real 8-second budget
#   unbounded  the same with no practical budget (what a whole import costs)
#   again      a second import that finds everything present (the next `open`)
#   cp -r      the projects tree alone (transcripts and companion files), no attributes
#   tree       the same tree copied the way the import copies files (copyHistoryTree)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-history}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target velnor-history-import >/dev/null
import=$build/tests/velnor-history-import

work=$(mktemp -d "${BENCH_DIR:-/tmp}/velnor-history-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
home=$work/home
echo "generating ${SESSIONS:-20000} sessions..."
python3 bench/claude_profile.py "$home" --sessions "${SESSIONS:-20000}" --scale "${SCALE:-1}"
sessions="$home/Library/Application Support/Claude/claude-code-sessions"
projects="$home/.claude/projects"
desktop=$home/.velnor/claude/desktop

seconds() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$@"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$@"; }
settle() {  # settle PATH...: removes the paths, flushes, rests
  rm -rf "$@"
  sync
  sleep "${SETTLE:-3}"
}
timed() {  # timed VAR command...: runs the command, puts its wall time in VAR
  local var=$1 start end
  shift
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  printf -v "$var" '%s' "$(seconds "$start" "$end")"
}
counters() { head -n 1 "$desktop/history-import.log" | cut -d' ' -f2-; }

printf '%-4s %8s %8s %8s %8s %9s %8s %8s %8s %7s %8s %8s %7s\n' \
  run "cp -a" "cp+sync" "cp -an" cold unbounded again "cp -r" tree "unb/cp" "unb/cps" "again/cp" "tree/cp"
for run in $(seq 1 "${RUNS:-3}"); do
  settle "$work/copy" "$home/.velnor" "$work/tree"
  mkdir -p "$work/copy"
  timed cp_time cp -a "$sessions" "$projects" "$work/copy/"
  timed sync_time sync -f "$work/copy"
  cps_time=$(python3 -c "import sys; print('%.3f' % (float(sys.argv[1]) + float(sys.argv[2])))" "$cp_time" "$sync_time")
  timed cpn_time cp -a -n "$sessions" "$projects" "$work/copy/"
  settle "$work/copy"
  timed cold_time env HOME="$home" "$import" claude "$desktop"
  cold_log=$(counters)
  settle "$home/.velnor"
  timed unbounded_time env HOME="$home" "$import" claude "$desktop" --budget-ms 600000
  unbounded_log=$(counters)
  timed again_time env HOME="$home" "$import" claude "$desktop"
  again_log=$(counters)
  imported_files=$(find "$desktop" -type f | wc -l)
  settle "$home/.velnor"
  timed cpr_time cp -r "$projects" "$work/tree"
  settle "$work/tree"
  timed tree_time "$import" --copy-tree "$projects" "$work/tree"
  printf '%-4s %8s %8s %8s %8s %9s %8s %8s %8s %7s %8s %8s %7s\n' "$run" "$cp_time" "$cps_time" "$cpn_time" \
    "$cold_time" "$unbounded_time" "$again_time" "$cpr_time" "$tree_time" "$(ratio "$unbounded_time" "$cp_time")" \
    "$(ratio "$unbounded_time" "$cps_time")" "$(ratio "$again_time" "$cpn_time")" "$(ratio "$tree_time" "$cpr_time")"
  echo "     cold: $cold_log"
  echo "     unbounded: $unbounded_log"
  echo "     again: $again_log"
done
echo
echo "official profile: $(du -sh --apparent-size "$sessions" | cut -f1) records, $(du -sh --apparent-size "$projects" | cut -f1) projects;" \
  "imported: $imported_files files"
