#!/usr/bin/env bash
# What `velnor run` adds to a client's start: `velnor run CLIENT --version` with a
# fake client against running that fake directly, for each launch style with a
# fake of the same name (aider; opencode; qwen, which also writes its settings
# file; continue, which writes the cn configuration and makes its private folder;
# copilot, all in variables; pi, which writes models.json and makes its agent
# folder; cline, which writes its provider settings and flag cache and makes its
# sandbox folder), in one hyperfine run, with the service stand-in answering the
# base address probe on the test build's first candidate port. Two more commands
# split the difference:
#   velnor version   - the program's own start (no network)
#   velnor run Aider - start plus the probe, then refused before any lookup or spawn
# Then, where the real clients of the real-client tests are installed
# (tests/clients/node_modules), a second run times `velnor run CLIENT --version`
# against the real client's own `--version` for copilot, pi and cline.
# Usage: bench/run_overhead.sh [build-dir]   (RUNS=N, REAL_RUNS=N to change the run counts)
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

# client word, then the executable `velnor run` starts for it
clients=("aider aider" "opencode opencode" "qwen qwen" "continue cn" "copilot copilot" "pi pi" "cline cline")
mkdir -p "$work/bin"
for pair in "${clients[@]}"; do
  read -r client exe <<<"$pair"
  mkdir -p "$work/home/.velnor/$client"
  printf '{\n  "key": "vn-bench",\n  "model": "gpt-bench"\n}' > "$work/home/.velnor/$client/connection.json"
  printf '#!/bin/sh\necho "%s 0.0.0"\n' "$exe" > "$work/bin/$exe"
  chmod 755 "$work/bin/$exe"
done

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
commands=(--command-name "velnor version" "$build/velnor version"
          --command-name "velnor run Aider (probe, refused)" "$build/velnor run Aider")
for pair in "${clients[@]}"; do
  read -r client exe <<<"$pair"
  commands+=(--command-name "fake $exe directly" "$work/bin/$exe --version"
             --command-name "velnor run $client --version" "$build/velnor run $client --version")
done
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$work/times.json" "${commands[@]}" \
  -i  # the refused run exits 1 by design

python3 - "$work/times.json" "${clients[@]}" <<'PY'
import json, sys
# Medians: on a shared machine a few slow TLS handshakes skew the means.
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
start, probe_run = r["velnor version"], r["velnor run Aider (probe, refused)"]
print()
print("medians:")
print(f"  program start             {start:7.2f} ms")
print(f"  base address probe        {probe_run - start:7.2f} ms")
for pair in sys.argv[2:]:
    client, exe = pair.split()
    direct, run = r[f"fake {exe} directly"], r[f"velnor run {client} --version"]
    print(f"velnor run {client:<9} adds {run - direct:7.2f} ms  ({run / direct:.2f}x the fake alone); "
          f"beyond start and probe (record, files, lookup, spawn) {run - direct - probe_run:6.2f} ms")
PY

# The real clients, each in a home of its own (the GitHub Copilot CLI unpacks
# itself into the home's cache on its first start: the warm-up takes that).
real=tests/clients/node_modules/.bin
if [ ! -x "$real/copilot" ] || [ ! -x "$real/pi" ] || [ ! -x "$real/cline" ]; then
  echo "the real clients are not installed in tests/clients (scripts/install-deps.sh --test): skipping them"
  exit 0
fi
export PATH="$PWD/$real:/usr/local/bin:/usr/bin:/bin"
commands=()
for client in copilot pi cline; do
  mkdir -p "$work/home/.velnor/$client"
  printf '{\n  "key": "vn-bench",\n  "model": "gpt-bench"\n}' > "$work/home/.velnor/$client/connection.json"
  commands+=(--command-name "$client directly" "$real/$client --version"
             --command-name "velnor run $client --version" "$build/velnor run $client --version")
done
hyperfine -N --warmup 3 --runs "${REAL_RUNS:-20}" --export-json "$work/real.json" "${commands[@]}"

python3 - "$work/real.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
print()
print("medians, real clients:")
for client in ("copilot", "pi", "cline"):
    direct, run = r[f"{client} directly"], r[f"velnor run {client} --version"]
    print(f"velnor run {client:<8} {run:8.1f} ms against {direct:8.1f} ms alone: adds {run - direct:6.1f} ms "
          f"({run / direct:.3f}x)")
PY
