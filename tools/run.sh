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
exec "$BUILD_DIR/src/frontend/zbc" "$@"
