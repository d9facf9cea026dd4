#!/usr/bin/env bash
# The program's part in the run script's test: STUB_ROM_RESULT is the import
# result it reports for its argument (0 accepts).
result="${STUB_ROM_RESULT:-0}"
echo "[ZBC] stub program"
if [ "$result" = play ]; then
  # Plays until SIGTERM, then says so on its way out, as the program does.
  trap 'echo "quitting on SIGTERM" >&2; exit 0' TERM
  echo "playing" >"$STUB_READY"
  while :; do sleep 0.05; done
fi
if [ "$result" -ne 0 ]; then
  echo "ROM rejected: $1 (error $result)" >&2
  echo "the stub's reason" >&2
  exit 1
fi
echo "ROM accepted and stored in somewhere"
