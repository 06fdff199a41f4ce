#!/usr/bin/env bash
# What `velnor run` adds to a client's start: `velnor run aider --version` with a
# fake `aider` against running that fake directly, in one hyperfine run, with the
# service stand-in answering the base address probe on the test build's first
# candidate port. Two more commands split the difference:
#   velnor version   - the program's own start (no network)
#   velnor run Aider - start plus the probe, then refused before any lookup or spawn
# Usage: bench/run_overhead.sh [build-dir]   (RUNS=N to change the run count)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON \
  -DVELNOR_TEST_SERVICE=ON -DVELNOR_SANITIZE=OFF >/dev/null
cmake --build "$build" -j2 --target velnor velnor-standin >/dev/null

work=$(mktemp -d)
standin=
cleanup() {
  if [ -n "$standin" ]; then kill -TERM "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/.velnor/aider" "$work/bin"
printf '{\n  "key": "vn-bench",\n  "model": "gpt-bench"\n}' > "$work/home/.velnor/aider/connection.json"
printf '#!/bin/sh\necho "aider 0.0.0"\n' > "$work/bin/aider"
chmod 755 "$work/bin/aider"

# The stand-in prints its address once it accepts connections.
mkfifo "$work/ready"
"$build/tests/velnor-standin" > "$work/ready" &
standin=$!
if ! read -r -t 10 line < "$work/ready" || [[ "$line" != listening* ]]; then
  echo "the service stand-in did not start (is port 47611 taken?)" >&2
  exit 1
fi
echo "stand-in: $line"

export HOME="$work/home" PATH="$work/bin:$PATH"
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$work/times.json" \
  --command-name "fake aider directly" "$work/bin/aider --version" \
  --command-name "velnor version" "$build/velnor version" \
  --command-name "velnor run Aider (probe, refused)" "$build/velnor run Aider" \
  --command-name "velnor run aider --version" "$build/velnor run aider --version" \
  -i  # the refused run exits 1 by design

python3 - "$work/times.json" <<'PY'
import json, sys
# Medians: on a shared machine a few slow TLS handshakes skew the means.
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
direct, start = r["fake aider directly"], r["velnor version"]
probe_run, run = r["velnor run Aider (probe, refused)"], r["velnor run aider --version"]
print()
print("medians:")
print(f"velnor run aider adds       {run - direct:7.2f} ms  ({run / direct:.2f}x the fake alone)")
print(f"  program start             {start:7.2f} ms")
print(f"  base address probe        {probe_run - start:7.2f} ms")
print(f"  record, lookup, spawn     {run - direct - probe_run:7.2f} ms")
PY
