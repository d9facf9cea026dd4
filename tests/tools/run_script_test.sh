#!/usr/bin/env bash
# The run script on a stub build. Its hint for a refused image must say
# whether the build has no ROM hash or the image is not the release whose hash
# the build has, also on a later start that no longer names the hash; and a
# quit signal must reach the program whichever processes of the run it hits.
#   $1  the run script   $2  the stub project's folder
set -uo pipefail
RUN_SCRIPT="$1"
STUB="$2"
ROOT="$(mktemp -d)"
# A signal step's run in flight, the leader of its own process group.
live_run=
trap '[ -z "$live_run" ] || kill -KILL -- "-$live_run"; rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/tools"
cp "$RUN_SCRIPT" "$ROOT/tools/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$ROOT/tools/install-deps.sh"
chmod +x "$ROOT/tools/run.sh" "$ROOT/tools/install-deps.sh"
cp "$STUB/CMakeLists.txt" "$STUB/program.sh" "$ROOT/"

failures=0
NO_HASH_HINT="This build was made without the ROM hash of your release."
# run <name> <hash or -> <import result> <expected status> <expected hint or ->
run() {
  local name="$1" hash="$2" result="$3" want_status="$4" want_hint="$5"
  local output status
  if [ "$hash" = - ]; then
    output="$(env -u ZBC_EXPECTED_ROM_HASH STUB_ROM_RESULT="$result" "$ROOT/tools/run.sh" image.z64 2>&1)"
  else
    output="$(ZBC_EXPECTED_ROM_HASH="$hash" STUB_ROM_RESULT="$result" "$ROOT/tools/run.sh" image.z64 2>&1)"
  fi
  status=$?
  local ok=1
  [ "$status" -eq "$want_status" ] || ok=0
  if [ "$want_hint" = - ]; then
    grep -q "ROM hash" <<<"$output" && ok=0
  else
    grep -qF "$want_hint" <<<"$output" || ok=0
  fi
  # The program's own lines always reach the user.
  [ "$result" -eq 0 ] || grep -qF "ROM rejected: image.z64 (error $result)" <<<"$output" || ok=0
  if [ "$ok" -eq 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name (status $status, wanted $want_status; hint wanted: $want_hint)"
    echo "$output" | sed 's/^/     | /'
    failures=$((failures + 1))
  fi
}

# In order: each start keeps the build folder of the ones before it.
run "a build without a hash refuses: the hint says so"      -                  5 1 "$NO_HASH_HINT"
run "an accepted image gets no hint"                        -                  0 0 -
run "another refusal than the release gets no hint"         -                  3 1 -
run "a build given a hash refuses: the hint names it"       0x00C0FFEE12345678 5 1 "ROM hash is 0x00C0FFEE12345678, and this"
run "a later start without the hash: the stored one"        -                  5 1 "ROM hash is 0x00C0FFEE12345678, and this"
run "a build set back to no hash, in 16 digits"             0x0000000000000000 5 1 "$NO_HASH_HINT"

# A quit signal, to the script alone or to its whole process group as a
# terminal's Ctrl+C sends it, reaches the program, and the program's last line
# still reaches the user. Each run has a process group of its own, as a command
# started from a terminal has; the limit only ends a run that would hang.
STUB_READY="$ROOT/ready"
export STUB_READY
HANG_LIMIT_SECONDS=180
# signal_step <name> <signal> <script | group>
signal_step() {
  local name="$1" signal="$2" target="$3"
  rm -f "$STUB_READY"
  set -m
  STUB_ROM_RESULT=play "$ROOT/tools/run.sh" image.z64 >"$ROOT/play.out" 2>&1 &
  local script_pid=$!
  set +m
  live_run="$script_pid"
  local deadline=$((SECONDS + HANG_LIMIT_SECONDS))
  while [ ! -s "$STUB_READY" ] && kill -0 "$script_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  if [ "$target" = group ]; then kill -s "$signal" -- "-$script_pid"; else kill -s "$signal" "$script_pid"; fi
  while kill -0 "$script_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  if kill -0 "$script_pid" 2>/dev/null; then
    echo "FAIL $name (still running after $HANG_LIMIT_SECONDS s)"
    kill -KILL -- "-$script_pid"
    wait "$script_pid"
    live_run=
    failures=$((failures + 1))
    return
  fi
  wait "$script_pid"
  local status=$?
  live_run=
  if [ "$status" -eq 0 ] && grep -q "quitting on SIG$signal" "$ROOT/play.out"; then
    echo "ok   $name"
  else
    echo "FAIL $name (status $status)"
    sed 's/^/     | /' "$ROOT/play.out"
    failures=$((failures + 1))
  fi
}

signal_step "a SIGTERM to the script ends the program, and its last line is shown"  TERM script
signal_step "a SIGINT to the script ends the program, and its last line is shown"   INT  script
signal_step "a Ctrl+C to the script's process group: the program's last line shown" INT  group
signal_step "a SIGTERM to the script's process group: the program's last line shown" TERM group
exit $((failures != 0))
