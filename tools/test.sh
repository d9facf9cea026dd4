#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, and every
# benchmark once with a tiny minimum time (CTest label bench), under one
# virtual X server with the dummy audio driver. Exits non-zero on any failure.
#   ZBC_TEST_BUILD_DIR  build folder (default: build, or build-asan with ZBC_SANITIZE=1)
#   ZBC_SANITIZE=1      build with AddressSanitizer and UndefinedBehaviorSanitizer;
#                       leaks are reported, except those of the system libraries
#                       named in tools/lsan.supp
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs at once (default: the number of cores)
#   CTEST_PARALLEL_LEVEL        tests at once (default: as many as compile jobs)
#   extra arguments are passed to ctest (for example -L gpu, -LE bench or -R Heap)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SANITIZE=OFF
if [ "${ZBC_SANITIZE:-0}" = "1" ]; then SANITIZE=ON; fi
if [ "$SANITIZE" = ON ]; then DEFAULT_BUILD_DIR="$ROOT/build-asan"; else DEFAULT_BUILD_DIR="$ROOT/build"; fi
BUILD_DIR="${ZBC_TEST_BUILD_DIR:-$DEFAULT_BUILD_DIR}"
JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
TEST_JOBS="${CTEST_PARALLEL_LEVEL:-$JOBS}"

"$ROOT/tools/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZBC_SANITIZE="$SANITIZE"
cmake --build "$BUILD_DIR" -j "$JOBS"

export SDL_AUDIODRIVER=dummy
# GTK's accessibility bridge wants a session bus; without one (as here)
# atk_bridge_adaptor_init, which gtk_init_check runs, leaks two strings from
# g_strdup. LeakSanitizer's fast unwinder stops in libglib, which has no frame
# pointers, so the recorded stack is g_malloc alone, like that of any g_malloc
# block, ours included: a suppression by library would hide our own leaks too,
# and one by function never matches. The tests start no bridge instead.
export NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/zbc-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
# Only what the GPU driver, the X and SDL system libraries leak is suppressed,
# by library name; a leak in our own code fails its test.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# One X server for the whole run; GPU tests use lavapipe through it. By
# default the server resets itself whenever its last client disconnects, and
# refuses connections while it does: with tests starting and ending in
# parallel, a window test then finds no display, and SDL falls back to its
# offscreen driver, which has no Vulkan. -noreset keeps the server up.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$TEST_JOBS" --timeout 600 "$@"
