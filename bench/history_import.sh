#!/usr/bin/env bash
# The Claude desktop history import on a synthetic official profile
# (bench/claude_profile.py: 20,000 sessions by default), against `cp -a` of the
# same files, in one run. Builds velnor-history-import (Release, no sanitizers).
#
#   bench/history_import.sh [build-dir]     # default build/bench-history
#   SESSIONS=20000 SCALE=1 RUNS=3 BENCH_DIR=/tmp
#
# Each run, with `sync` between the steps so that no step pays for the
# previous one's dirty pages, and the page cache warm for all (the generator
# has just written the files):
#   cp -a      the official session records and projects into an empty directory
#   cold       the import into an empty isolated profile, with the real 8-second budget
#   unbounded  the same with no practical budget (what a whole import costs)
#   again      a second import that finds everything present (the next `open`)
#   cp -an     cp -a -n of the same files over the first copy (cp finding everything present)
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
sync

seconds() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$@"; }
timed() {  # timed VAR command...: runs the command, puts its wall time in VAR
  local var=$1 start end
  shift
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  sync
  printf -v "$var" '%s' "$(seconds "$start" "$end")"
}
counters() { head -n 1 "$desktop/history-import.log" | cut -d' ' -f2-; }

printf '%-4s %9s %9s %-52s %10s %-52s %9s %9s %7s %7s\n' run "cp -a" cold "cold log" unbounded "unbounded log" again "cp -an" "unb/cp" "again/cp"
for run in $(seq 1 "${RUNS:-3}"); do
  rm -rf "$work/copy" "$home/.velnor"
  mkdir -p "$work/copy"
  sync
  timed cp_time cp -a "$sessions" "$projects" "$work/copy/"
  timed cold_time env HOME="$home" "$import" claude "$desktop"
  cold_log=$(counters)
  rm -rf "$home/.velnor"
  sync
  timed unbounded_time env HOME="$home" "$import" claude "$desktop" --budget-ms 600000
  unbounded_log=$(counters)
  timed again_time env HOME="$home" "$import" claude "$desktop"
  again_log=$(counters)
  timed cpn_time cp -a -n "$sessions" "$projects" "$work/copy/"
  printf '%-4s %9s %9s %-52s %10s %-52s %9s %9s %7s %7s\n' "$run" "$cp_time" "$cold_time" "$cold_log" \
    "$unbounded_time" "$unbounded_log" "$again_time" "$cpn_time" \
    "$(python3 -c "print('%.2f' % ($unbounded_time / $cp_time))")" \
    "$(python3 -c "print('%.3f' % ($again_time / $cp_time))")"
  echo "     second import: $again_log"
done
echo
echo "official profile: $(du -sh --apparent-size "$sessions" | cut -f1) records, $(du -sh --apparent-size "$projects" | cut -f1) projects;" \
  "imported: $(find "$desktop" -type f | wc -l) files"
