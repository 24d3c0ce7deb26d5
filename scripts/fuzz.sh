#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 20]
# Every executable in the build folder whose name ends in "_fuzz" is run. A target's dictionary
# (fuzz/<name>.dict) and seed corpus (fuzz/corpus/<name>/) are used when they exist; the corpus grows in
# the build folder, not in the source tree. Exits non-zero if a target finds a crash.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MARLOX_FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

status=0
found=0
for target in "$build"/bin/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/$name-")
  [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
  log="$build/$name.log"
  echo "== $name for ${seconds}s"
  if "$target" "${args[@]}" "$corpus" >"$log" 2>&1; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "$name: $result, $runs executions in ${seconds}s ($coverage; log: $log)"
  [ "$result" = ok ] || tail -40 "$log"
done
[ "$found" = 1 ] || { echo "no *_fuzz targets in $build/bin" >&2; exit 1; }
exit $status
