#!/usr/bin/env bash
# Installs what is missing, builds the Release program and runs it with the
# arguments given. The build runs as many jobs at once as
# CMAKE_BUILD_PARALLEL_LEVEL says (default: the build tool's own choice).
set -euo pipefail

# Ctrl+C (SIGINT), SIGTERM and SIGHUP reach whatever the script runs, from its
# first line on. Each step runs as a child the script waits on, so the script
# takes a signal while the step runs, not only after it, as it would with a
# command in the foreground. While it sets up and builds, a quit signal stops
# the step and everything the step started (cmake waits for the build tool
# without passing a signal on, and the build tool stops its compilers only
# when it sees one), and then ends the script by that signal; nothing starts
# after a quit signal. SIGHUP is passed on as SIGTERM.
QUIT_SIGNAL=
HELD=
STEP_PID=
PROGRAM_PID=
WORK=

# The pids of a process and of everything it started that still runs.
process_tree() {
  local tree=" $1 " grew=1 stat line pid ppid
  while [ -n "$grew" ]; do
    grew=
    for stat in /proc/[0-9]*/stat; do
      read -r line 2>/dev/null <"$stat" || continue
      pid="${line%% *}"
      ppid="${line##*) }"
      ppid="${ppid#* }"
      ppid="${ppid%% *}"
      if [[ "$tree" == *" $ppid "* && "$tree" != *" $pid "* ]]; then tree+="$pid "; grew=1; fi
    done
  done
  echo $tree
}

pass_on() {
  local signal="$QUIT_SIGNAL"
  if [ "$signal" = HUP ]; then signal=TERM; fi
  if [ -n "$STEP_PID" ]; then
    # shellcheck disable=SC2046
    kill -s "$signal" $(process_tree "$STEP_PID") 2>/dev/null || true
  elif [ -n "$PROGRAM_PID" ]; then
    kill -s "$signal" "$PROGRAM_PID" 2>/dev/null || true
  else
    HELD=1
  fi
}

on_quit_signal() {
  QUIT_SIGNAL="$1"
  pass_on
}

remove_work() {
  if [ -n "$WORK" ]; then rm -rf "$WORK"; fi
}

end_by_quit_signal() {
  remove_work
  trap - INT TERM HUP EXIT
  kill -s "$QUIT_SIGNAL" $$
}

trap 'on_quit_signal INT' INT
trap 'on_quit_signal TERM' TERM
trap 'on_quit_signal HUP' HUP
trap remove_work EXIT

# Runs one step of the set-up as a foreground command would run, with Ctrl+C
# at its default and the script's input, and gives back its status.
run_step() {
  if [ -n "$QUIT_SIGNAL" ]; then end_by_quit_signal; fi
  (trap - INT QUIT; exec "$@") <&0 &
  STEP_PID=$!
  local status=0
  if [ -z "$QUIT_SIGNAL" ]; then wait "$STEP_PID" || status=$?; fi
  # A quit signal ends the wait. A child that had not yet begun the step's
  # command when the signal was passed on has lost it, so the signal goes out
  # again until the step has ended.
  while [ -n "$QUIT_SIGNAL" ] && kill -0 "$STEP_PID" 2>/dev/null; do
    pass_on
    sleep 0.1 || true
  done
  STEP_PID=
  if [ -n "$QUIT_SIGNAL" ]; then end_by_quit_signal; fi
  return "$status"
}

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ZBC_RUN_BUILD_DIR:-$ROOT/build-release}"

run_step "$ROOT/tools/install-deps.sh"
# The supported release's ROM hash is a setting of the build; pass it through
# from the environment when given (ZBC_EXPECTED_ROM_HASH=0x... tools/run.sh).
# Without it the build folder keeps the hash of an earlier start.
HASH_ARG=()
if [ -n "${ZBC_EXPECTED_ROM_HASH:-}" ]; then HASH_ARG=("-DZBC_EXPECTED_ROM_HASH=$ZBC_EXPECTED_ROM_HASH"); fi
run_step cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZBC_BUILD_TESTS=OFF -DZBC_BUILD_BENCH=OFF \
  "${HASH_ARG[@]}" >/dev/null
run_step cmake --build "$BUILD_DIR" --target zbc
PROGRAM="$BUILD_DIR/src/frontend/zbc"
BUILD_HASH="$(sed -n 's/^ZBC_EXPECTED_ROM_HASH:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"

# Pass the program's messages through; when it refuses the image as another
# release (error 5), tell the user why: the build has no hash at all, or the
# image is not the release whose hash the build has. The copy of the messages
# goes through a tee that ignores Ctrl+C, SIGTERM and SIGHUP (a closing
# terminal sends SIGHUP to the whole process group), so the program's last
# lines as it quits still have a reader and never end it by SIGPIPE; those
# signals are passed on to the program, which quits on them, and the script
# ends with its status. A signal that comes as the two start is held until
# the program is known, so the script never ends with the tee waiting for a
# writer or the program running on unsignalled. The program starts with
# Ctrl+C at its default, as in the foreground (a command in the background
# would ignore it until the program sets its own handler), so a Ctrl+C in its
# first instant ends it too.
WORK="$(mktemp -d)"
mkfifo "$WORK/messages" "$WORK/idle"
if [ -n "$QUIT_SIGNAL" ]; then end_by_quit_signal; fi
(trap '' INT TERM HUP; exec tee "$WORK/errors" <"$WORK/messages" >&2) &
TEE_PID=$!
(trap - INT; exec "$PROGRAM" "$@") 2>"$WORK/messages" &
PROGRAM_PID=$!
if [ -n "$HELD" ]; then pass_on; fi
# Until the program ends the script idles in read, not in wait: bash can lose
# a child's status when a trap interrupts wait just as the child ends, which a
# Ctrl+C to the whole process group brings about. Once it has ended, wait only
# collects the status.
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
