#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ZBC_FUZZ=ON) and runs each for the given
# number of seconds (default 60) from the seed corpus that fuzz_seeds writes.
# Inputs that crash, leak or time out are kept as crash-*, leak-*, timeout-*
# or oom-* files in the target's artifact folder; a run that found any exits
# non-zero.
#   ZBC_FUZZ_BUILD_DIR  build folder (default: build-fuzz)
#   ZBC_FUZZ_OUT        corpora and artifacts (default: <build folder>/fuzz-out)
#   ZBC_FUZZ_TARGETS    the targets to run (default: all of them)
#   ZBC_FUZZ_JOBS       fuzzing processes per target (default: 1)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
BUILD_DIR="${ZBC_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
OUT="${ZBC_FUZZ_OUT:-$BUILD_DIR/fuzz-out}"
JOBS="${ZBC_FUZZ_JOBS:-1}"

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZBC_FUZZ=ON -DZBC_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target zbc_fuzzers

"$BUILD_DIR/tests/fuzz/fuzz_seeds" "$OUT/seeds"
# By default every target the build made (the list lives in tests/fuzz/CMakeLists.txt).
DEFAULT_TARGETS="$(find "$BUILD_DIR/tests/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x \
  ! -name fuzz_seeds ! -name 'fuzz_replay_*' -printf '%f\n' | sed 's/^fuzz_//' | sort | tr '\n' ' ')"
TARGETS="${ZBC_FUZZ_TARGETS:-$DEFAULT_TARGETS}"
# The suppressions of system libraries apply here as in the tests.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

found=0
for target in $TARGETS; do
  corpus="$OUT/corpus/$target"
  artifacts="$OUT/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target for ${SECONDS_PER_TARGET}s"
  # Forked workers keep going after a crash, so one run finds more than one
  # fault; each input gets 10 s and 2 GiB.
  # The kept regressions join the seeds.
  inputs=("$corpus" "$OUT/seeds/$target")
  if [ -d "$ROOT/tests/fuzz/regressions/$target" ]; then inputs+=("$ROOT/tests/fuzz/regressions/$target"); fi
  "$BUILD_DIR/tests/fuzz/fuzz_$target" "${inputs[@]}" \
    -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 > "$OUT/$target.log" 2>&1 || true
  count="$(find "$artifacts" -type f | wc -l)"
  echo "   $count input(s) kept in $artifacts (log: $OUT/$target.log)"
  if [ "$count" -gt 0 ]; then found=1; fi
done
exit "$found"
