#!/usr/bin/env bash
# Installs what is missing, builds the Release program and runs it with the
# arguments given.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ZBC_RUN_BUILD_DIR:-$ROOT/build-release}"

"$ROOT/tools/install-deps.sh"
# The supported release's ROM hash is a setting of the build; pass it through
# from the environment when given (ZBC_EXPECTED_ROM_HASH=0x... tools/run.sh).
HASH_ARG=()
if [ -n "${ZBC_EXPECTED_ROM_HASH:-}" ]; then HASH_ARG=("-DZBC_EXPECTED_ROM_HASH=$ZBC_EXPECTED_ROM_HASH"); fi
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZBC_BUILD_TESTS=OFF -DZBC_BUILD_BENCH=OFF \
  "${HASH_ARG[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target zbc
PROGRAM="$BUILD_DIR/src/frontend/zbc"
if [ -n "${ZBC_EXPECTED_ROM_HASH:-}" ]; then exec "$PROGRAM" "$@"; fi

# Built without the release's hash: every image is refused as the wrong
# release (error 5). Pass the program's messages through, then tell the user
# how to find the value.
ERRORS="$(mktemp)"
trap 'rm -f "$ERRORS"' EXIT
set +e
{ "$PROGRAM" "$@" 2>&1 1>&3 3>&- | tee "$ERRORS" >&2; } 3>&1
STATUS=${PIPESTATUS[0]}
set -e
if [ "$STATUS" -ne 0 ] && grep -q '^ROM rejected: .* (error 5)$' "$ERRORS"; then
  cat >&2 <<'HINT'
This build was made without the ROM hash of your release. Get it from your
image (see "The ROM image" in README.md), for a .z64 image with
    xxhsum -H3 image.z64
and run again with the 16 hex digits it prints:
    ZBC_EXPECTED_ROM_HASH=0x<digits> tools/run.sh image.z64
HINT
fi
exit "$STATUS"
