#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 20), starting from
# generated seeds, with the dictionary of numeric extremes. Prints one line per target with
# the executions that ran clean; exits non-zero when a target finds a crash (the input is
# kept in BUILD_DIR/crashes). FUZZ_PARALLEL targets run at once (default 2), one core each;
# FUZZ_TARGETS picks some ("image gltf"); FUZZ_NO_BUILD=1 runs the binaries already there.
#
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# The image decoders are built from Debian's source packages (apt-get source, into
# BUILD_DIR/src), so that the fuzzer sees inside them; where those cannot be had they are
# linked from the system, uninstrumented, and the build says so.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
secs="${1:-20}"
build="${2:-$here/../../build/fuzz}"
parallel="${FUZZ_PARALLEL:-2}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; skipped"
  exit 0
fi

# Debian's sources of the two decoders, with Debian's patches applied.
fetch_sources() {
  local src="$build/src"
  if compgen -G "$src/libspng-*/spng/spng.c" >/dev/null && compgen -G "$src/libjpeg-turbo-*/turbojpeg.c" >/dev/null; then
    return 0
  fi
  mkdir -p "$src"
  if ! (cd "$src" && apt-get source -qq libspng libjpeg-turbo >"$build/sources.log" 2>&1); then
    # No source lists configured: add them for the running release (root only).
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    if [ "$(id -u)" -eq 0 ] && [ -n "$codename" ] && command -v apt-get >/dev/null; then
      cat >/etc/apt/sources.list.d/orvandel-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
      apt-get update -qq >>"$build/sources.log" 2>&1 || true
      (cd "$src" && apt-get source -qq libspng libjpeg-turbo >>"$build/sources.log" 2>&1) ||
        echo "fuzz: could not fetch the decoders' sources (see $build/sources.log)"
    else
      echo "fuzz: could not fetch the decoders' sources (see $build/sources.log)"
    fi
  fi
}
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
fetch_sources

gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= -DORV_FUZZ_SOURCES="$build/src" \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
grep -h "^CMake Warning" -A3 "$build/configure.log" || true
cmake --build "$build" -j "${JOBS:-$(nproc)}" >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }
fi

rm -rf "$build/seeds"
"$build/fuzz_seeds" "$build/seeds"

run_one() {
  local target="$1" corpus="$build/corpus/$1" log="$build/$1.log"
  mkdir -p "$corpus" "$build/crashes"
  # Leak checks off: a decode that fails half-way frees everything through shared_ptr, and
  # the libraries' static tables would be reported at exit. The readers' own warnings are
  # closed off (close_fd_mask); libFuzzer still prints a crash and its report.
  if ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/${target}_fuzz" -max_total_time="$secs" -print_final_stats=1 -max_len=65536 \
      -rss_limit_mb=2048 -timeout=10 -dict="$here/numbers.dict" -close_fd_mask=3 \
      -artifact_prefix="$build/crashes/$target-" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $target ran clean: $runs executions in ${secs}s"
  else
    echo "fuzz: $target FAILED; see $log"
    tail -40 "$log"
    return 1
  fi
}

targets=(${FUZZ_TARGETS:-config world_files vehicle package pad image gltf})
status=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
