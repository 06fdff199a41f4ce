#!/usr/bin/env bash
# The wizard under load: 200 keep-alive connections requesting the page (wrk)
# while 50 slow clients send a request head one byte per second.
#   Phase A (reference): the page load alone.
#   Phase B: the same load with the slow clients.
# Prints the page latency percentiles of both phases and the B/A ratio at p99,
# when and how the slow clients were cut, and the wizard's resident memory
# sampled once a second over both phases.
# Usage: bench/wizard_load.sh [build-dir]   (SECONDS_PER_PHASE=N, default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-wizard}
phase=${SECONDS_PER_PHASE:-20}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target velnor >/dev/null

work=$(mktemp -d)
wizard=
sampler=
cleanup() {
  if [ -n "$sampler" ]; then kill "$sampler" 2>/dev/null || true; fi
  if [ -n "$wizard" ]; then kill -TERM "$wizard" 2>/dev/null || true; wait "$wizard" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/bin"   # an empty PATH: no browser is opened

HOME="$work/home" PATH="$work/bin" "$build/velnor" setup > "$work/out" &
wizard=$!
for _ in $(seq 50); do grep -q 'http://' "$work/out" 2>/dev/null && break; sleep 0.1; done
address=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/out" | head -1)
[ -n "$address" ] || { echo "the wizard did not start" >&2; exit 1; }
echo "wizard: $address (pid $wizard)"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$wizard/status"; }
( while kill -0 "$wizard" 2>/dev/null; do rss >> "$work/rss"; sleep 1; done ) &
sampler=$!

percentiles() { grep -E '^ +(50|90|99)%' "$1" | awk '{printf "%s %s  ", $1, $2}'; echo; }
p99_us() {
  awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub(/us/, "", v); print v }
                     else if (v ~ /ms$/) { sub(/ms/, "", v); print v * 1000 }
                     else if (v ~ /s$/) { sub(/s/, "", v); print v * 1000000 } }' "$1"
}

rss_idle=$(rss)
echo "phase A: page load alone, ${phase}s"
wrk -t2 -c200 -d"${phase}s" --latency "http://$address/" > "$work/a"
grep -E 'Requests/sec|Socket errors|Non-2xx' "$work/a" || true
percentiles "$work/a"
rss_a=$(rss); samples_a=$(wc -l < "$work/rss")

echo "phase B: page load with 50 slow clients, ${phase}s"
python3 bench/slow_clients.py "$address" 50 1.0 "$((phase - 2))" > "$work/slow" &
slow=$!
sleep 1
wrk -t2 -c200 -d"${phase}s" --latency "http://$address/" > "$work/b"
wait "$slow"
grep -E 'Requests/sec|Socket errors|Non-2xx' "$work/b" || true
percentiles "$work/b"
cat "$work/slow"

a=$(p99_us "$work/a"); b=$(p99_us "$work/b")
awk -v a="$a" -v b="$b" 'BEGIN { printf "p99: A %.2f ms, B %.2f ms, B/A %.2f\n", a / 1000, b / 1000, b / a }'
rss_b=$(rss)
max_b=$(tail -n +"$((samples_a + 1))" "$work/rss" | sort -n | tail -1)
echo "RSS (KiB): idle $rss_idle, after A $rss_a, max during B $max_b, after B $rss_b"
