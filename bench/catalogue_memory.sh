#!/usr/bin/env bash
# Peak resident memory of reading a hostile 4 MiB catalogue reply: the program's
# streaming reader against decoding the whole reply as a document first (the
# reference), each in a fresh process, for four shapes of reply.
# Usage: bench/catalogue_memory.sh [build-dir]      # default build/bench-memory
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-memory}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2 --target bench_catalogue_memory >/dev/null
printf '%-17s %7s %8s %14s %14s %9s\n' shape models "base MB" "reader peak MB" "document peak" "ratio"
for shape in tiny-values repeated-entries distinct-entries empty-entries; do
  read -r _ _ _ models base reader < <("$build/bench/bench_catalogue_memory" "$shape" reader)
  read -r _ _ _ _ _ document < <("$build/bench/bench_catalogue_memory" "$shape" document)
  awk -v s="$shape" -v m="$models" -v b="$base" -v r="$reader" -v d="$document" \
    'BEGIN { printf "%-17s %7d %8.1f %14.1f %14.1f %9.3f\n", s, m, b/1024, r/1024, d/1024, r/d }'
done
echo "(peaks are the whole process's resident memory while reading; base is before the read, the 4 MiB reply included)"
