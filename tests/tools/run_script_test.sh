#!/usr/bin/env bash
# The run script on a stub build. Its hint for a refused image must say
# whether the build has no ROM hash or the image is not the release whose hash
# the build has, also on a later start that no longer names the hash; and a
# quit signal must reach the program whichever processes of the run it hits,
# and stop the set-up or the build with all they started.
#   $1  the run script   $2  the stub project's folder
set -uo pipefail
RUN_SCRIPT="$1"
STUB="$2"
ROOT="$(mktemp -d)"
# A signal step's runs in flight, each the leader of its own process group,
# and the stub build's held steps, which run in groups of their own.
live_runs=
held_builds=
trap 'for run in $live_runs; do kill -KILL -- "-$run"; done; for pid in $held_builds; do kill -KILL "$pid"; done
  rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT/tools" "$ROOT/bin"
cp "$RUN_SCRIPT" "$ROOT/tools/run.sh"
# The set-up step, which a step below holds as a long install does.
cat >"$ROOT/tools/install-deps.sh" <<'DEPS'
#!/bin/sh
if [ -n "${STUB_HOLD_DEPS:-}" ]; then
  echo $$ >"$STUB_HOLD_DEPS"
  sleep 60
fi
DEPS
# mkfifo runs between the build and the program's start: a step below holds
# it for a second to signal the script in that stretch.
cat >"$ROOT/bin/mkfifo" <<HOLD
#!/bin/sh
if [ -n "\${STUB_HOLD_START:-}" ]; then
  echo holding >"\$STUB_HOLD_START"
  sleep 1
fi
exec $(command -v mkfifo) "\$@"
HOLD
# Steps repeated on the build made before them leave set-up and build out.
cat >"$ROOT/bin/cmake" <<SKIP
#!/bin/sh
if [ -n "\${STUB_BUILT:-}" ]; then exit 0; fi
exec $(command -v cmake) "\$@"
SKIP
chmod +x "$ROOT/tools/run.sh" "$ROOT/tools/install-deps.sh" "$ROOT/bin/mkfifo" "$ROOT/bin/cmake"
cp "$STUB/CMakeLists.txt" "$STUB/hold_build.sh" "$STUB/program.sh" "$ROOT/"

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
# terminal's Ctrl+C (or a closing terminal's SIGHUP) sends it, reaches
# whatever the run is doing at that moment:
# the program, which quits and whose last line still reaches the user; the
# set-up or the build, which stop; or the stretch between the build and the
# program's start. Nothing starts after it, and nothing of the run is left
# running. Each run has a process group of its own, as a command started from
# a terminal has. The first limit only ends a run that never gets to the
# moment (the stub build's first configure under load); the run's end is
# expected within a second or two of the signal.
MOMENT_LIMIT_SECONDS=180
EXIT_LIMIT_SECONDS=30

# What of process group $1 still runs (not yet reaped zombies aside), as
# pid(name) words.
group_members() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # shellcheck disable=SC2206
    fields=(${line##*) })
    if [ "${fields[2]}" = "$1" ] && [ "${fields[0]}" != Z ]; then echo -n "${line%%) *}) "; fi
  done
}

# signal_step <name> <signal> <script | group> <moment> [runs], the moment
# one of
#   playing            the program runs
#   playing-inherited  the program runs with no SIGINT handler of its own
#   starting           the build is done, the program not yet started
#   installing         the set-up runs
#   building           the build runs
# With a number of runs, that many run at once on the build made before them
# (set-up and build left out), each signalled at its moment.
signal_step() {
  local name="$1" signal="$2" target="$3" moment="$4" runs="${5:-1}"
  local by_signal=$((128 + $(kill -l "$signal"))) run
  local -a settings=(STUB_ROM_RESULT=play PATH="$ROOT/bin:$PATH")
  if [ "$runs" -gt 1 ]; then settings+=(STUB_BUILT=1); fi
  local hold=
  case "$moment" in
    playing-inherited) settings+=(STUB_SIGINT=inherited) ;;
    starting) hold=STUB_HOLD_START ;;
    installing) hold=STUB_HOLD_DEPS ;;
    building) hold=STUB_HOLD_BUILD ;;
  esac
  local -a scripts=() run_settings
  for ((run = 0; run < runs; run++)); do
    rm -f "$ROOT/ready.$run" "$ROOT/marker.$run"
    run_settings=("${settings[@]}" STUB_READY="$ROOT/ready.$run")
    if [ -n "$hold" ]; then run_settings+=("$hold=$ROOT/marker.$run"); fi
    set -m
    env "${run_settings[@]}" "$ROOT/tools/run.sh" image.z64 >"$ROOT/play.$run.out" 2>&1 &
    scripts+=($!)
    set +m
  done
  live_runs="${scripts[*]}"
  local moment_file="marker"
  if [[ "$moment" == playing* ]]; then moment_file="ready"; fi
  local deadline=$((SECONDS + MOMENT_LIMIT_SECONDS))
  for ((run = 0; run < runs; run++)); do
    while [ ! -s "$ROOT/$moment_file.$run" ] && kill -0 "${scripts[run]}" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.05
    done
    if [ "$moment" = building ] && [ -s "$ROOT/marker.$run" ]; then held_builds+=" $(cat "$ROOT/marker.$run")"; fi
    if [ "$target" = group ]; then kill -s "$signal" -- "-${scripts[run]}"; else kill -s "$signal" "${scripts[run]}"; fi
  done
  deadline=$((SECONDS + EXIT_LIMIT_SECONDS))
  local problem= status left
  for ((run = 0; run < runs; run++)); do
    local script_pid="${scripts[run]}" output="$ROOT/play.$run.out"
    while kill -0 "$script_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    if kill -0 "$script_pid" 2>/dev/null; then
      problem="still running $EXIT_LIMIT_SECONDS s after the signal"
      kill -KILL -- "-$script_pid"
    fi
    wait "$script_pid"
    status=$?
    while left="$(group_members "$script_pid")"
      for pid in $held_builds; do
        if kill -0 "$pid" 2>/dev/null; then left+="$pid(the held build step) "; fi
      done
      [ -n "$left" ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.05
    done
    if [ -n "$left" ]; then problem="${problem:+$problem; }left running: $left"; fi
    local quit_line=0 started=0
    # The script passes SIGHUP on as SIGTERM: the program quits on whichever
    # of the two reaches it first.
    local quit_pattern="quitting on SIG$signal"
    if [ "$signal" = HUP ]; then quit_pattern="quitting on SIG(HUP|TERM)"; fi
    grep -qE "$quit_pattern" "$output" && quit_line=1
    grep -q "stub program" "$output" && started=1
    if [ -z "$problem" ]; then
      case "$moment" in
        playing)
          [ "$status" -eq 0 ] && [ "$quit_line" -eq 1 ] || problem="the program did not quit on it with its last line shown" ;;
        playing-inherited)
          [ "$status" -eq "$by_signal" ] || problem="the program did not end by it" ;;
        starting | installing | building)
          [ "$status" -eq "$by_signal" ] || problem="the script did not end by it"
          [ "$started" -eq 0 ] || problem="the program started after it" ;;
      esac
    fi
    if [ -n "$problem" ]; then break; fi
  done
  for script_pid in "${scripts[@]}"; do kill -KILL -- "-$script_pid" 2>/dev/null; done
  for pid in $held_builds; do kill -KILL "$pid" 2>/dev/null; done
  wait
  live_runs=
  held_builds=
  if [ -n "$problem" ]; then
    [ "$runs" -eq 1 ] || name+=" (run $((run + 1)) of $runs)"
    echo "FAIL $name: $problem (status $status)"
    sed 's/^/     | /' "$output"
    failures=$((failures + 1))
  else
    [ "$runs" -eq 1 ] || name+=" ($runs runs)"
    echo "ok   $name"
  fi
}

# A Ctrl+C to the whole group reaches the script and the program at once, and
# only in some runs does the script's trap meet the program's end, where bash
# can lose the program's status: the group steps with the program playing run
# many times over, all at once.
GROUP_RUNS=30

signal_step "a SIGTERM to the script ends the program, and its last line is shown"    TERM script playing
signal_step "a SIGINT to the script ends the program, and its last line is shown"     INT  script playing
signal_step "a SIGINT to the script ends a program that keeps SIGINT as it got it"    INT  script playing-inherited
signal_step "a SIGINT between the build and the program's start: no program starts"   INT  script starting
signal_step "a SIGTERM between the build and the program's start: no program starts"  TERM script starting
signal_step "a SIGINT to the script stops the set-up; nothing starts after it"        INT  script installing
signal_step "a SIGTERM to the script stops the set-up; nothing starts after it"       TERM script installing
signal_step "a SIGINT to the script stops the build, the build tool's steps too"      INT  script building
signal_step "a SIGTERM to the script stops the build, the build tool's steps too"     TERM script building
signal_step "a SIGHUP to the script stops the build, the build tool's steps too"      HUP  script building
signal_step "a Ctrl+C to the script's process group stops the build"                  INT  group  building
signal_step "a Ctrl+C to the script's process group: the program's last line shown"   INT  group  playing "$GROUP_RUNS"
signal_step "a SIGTERM to the script's process group: the program's last line shown"  TERM group  playing "$GROUP_RUNS"
signal_step "a SIGHUP to the script's process group: the program's last line shown"   HUP  group  playing "$GROUP_RUNS"
exit $((failures != 0))
