#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 25), starting from
# generated seeds. Prints one line per target with the executions that ran clean; exits
# non-zero when a target finds a crash (the input is kept in the build folder).
#
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
secs="${1:-25}"
build="${2:-$here/../../build/fuzz}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; skipped"
  exit 0
fi
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }

mkdir -p "$build/seeds"
"$build/fuzz_seeds" "$build/seeds/config" "$build/seeds/gltf"
status=0
for target in config gltf; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/crashes"
  log="$build/$target.log"
  # Leak checks off: a decode that fails half-way frees everything through shared_ptr, and
  # tinygltf's static tables would be reported at exit.
  if ASAN_OPTIONS=detect_leaks=0 "$build/${target}_fuzz" -max_total_time="$secs" \
      -print_final_stats=1 -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$build/crashes/$target-" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $target ran clean: $runs executions in ${secs}s"
  else
    echo "fuzz: $target FAILED; see $log"
    tail -40 "$log"
    status=1
  fi
done
exit $status
