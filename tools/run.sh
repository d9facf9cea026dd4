#!/usr/bin/env bash
# Installs what is missing, builds the Release program and runs it with the
# arguments given. The build runs as many jobs at once as
# CMAKE_BUILD_PARALLEL_LEVEL says (default: the build tool's own choice).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ZBC_RUN_BUILD_DIR:-$ROOT/build-release}"

"$ROOT/tools/install-deps.sh"
# The supported release's ROM hash is a setting of the build; pass it through
# from the environment when given (ZBC_EXPECTED_ROM_HASH=0x... tools/run.sh).
# Without it the build folder keeps the hash of an earlier start.
HASH_ARG=()
if [ -n "${ZBC_EXPECTED_ROM_HASH:-}" ]; then HASH_ARG=("-DZBC_EXPECTED_ROM_HASH=$ZBC_EXPECTED_ROM_HASH"); fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZBC_BUILD_TESTS=OFF -DZBC_BUILD_BENCH=OFF \
  "${HASH_ARG[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target zbc
PROGRAM="$BUILD_DIR/src/frontend/zbc"
BUILD_HASH="$(sed -n 's/^ZBC_EXPECTED_ROM_HASH:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"

# Pass the program's messages through; when it refuses the image as another
# release (error 5), tell the user why: the build has no hash at all, or the
# image is not the release whose hash the build has. The copy of the messages
# goes through a tee that ignores Ctrl+C and SIGTERM, so the program's last
# lines as it quits still have a reader; those signals are passed on to the
# program, which quits on them.
# The traps come before the tee and the program: a signal that arrives while
# they start is held until the program is known, so the script never ends with
# the tee waiting for a writer or the program running on unsignalled. The
# program starts with Ctrl+C at its default, as in the foreground (a command
# in the background would ignore it until the program sets its own handler),
# so a Ctrl+C in its first instant ends it too.
PROGRAM_PID=
HELD_SIGNAL=
pass_on() {
  if [ -n "$PROGRAM_PID" ]; then kill -s "$1" "$PROGRAM_PID" 2>/dev/null || true; else HELD_SIGNAL="$1"; fi
}
trap 'pass_on TERM' TERM HUP
trap 'pass_on INT' INT
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkfifo "$WORK/messages"
(trap '' INT TERM; exec tee "$WORK/errors" <"$WORK/messages" >&2) &
TEE_PID=$!
(trap - INT; exec "$PROGRAM" "$@") 2>"$WORK/messages" &
PROGRAM_PID=$!
if [ -n "$HELD_SIGNAL" ]; then kill -s "$HELD_SIGNAL" "$PROGRAM_PID" 2>/dev/null || true; fi
# Until the program ends the script idles in read, not in wait: bash can lose
# a child's status when a trap interrupts wait just as the child ends, which a
# Ctrl+C to the whole process group brings about. Once it has ended, wait only
# collects the status.
mkfifo "$WORK/idle"
exec 9<>"$WORK/idle"
set +e
while kill -0 "$PROGRAM_PID" 2>/dev/null; do read -r -t 0.2 -u 9; done
wait "$PROGRAM_PID"
STATUS=$?
while kill -0 "$TEE_PID" 2>/dev/null; do wait "$TEE_PID"; done
set -e
ERRORS="$WORK/errors"
if [ "$STATUS" -eq 0 ] || ! grep -q '^ROM rejected: .* (error 5)$' "$ERRORS"; then exit "$STATUS"; fi
if [[ "$BUILD_HASH" =~ ^0[xX]0*$ ]]; then
  cat >&2 <<'HINT'
This build was made without the ROM hash of your release. Get it from your
image (see "The ROM image" in README.md), for a .z64 image with
    xxhsum -H3 image.z64
and run again with the 16 hex digits it prints:
    ZBC_EXPECTED_ROM_HASH=0x<digits> tools/run.sh image.z64
HINT
else
  cat >&2 <<HINT
This build accepts only the image whose ROM hash is $BUILD_HASH, and this
image is not it. Compare the hash of your image (see "The ROM image" in
README.md), for a .z64 image
    xxhsum -H3 image.z64
When it prints other digits for the release you mean to play, build for it:
    ZBC_EXPECTED_ROM_HASH=0x<digits> tools/run.sh image.z64
HINT
fi
exit "$STATUS"
