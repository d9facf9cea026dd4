#!/bin/sh
# The stub build's one slow step: while STUB_HOLD_BUILD names a file, it writes
# its pid there and runs on for a minute, as a long compile does.
if [ -n "${STUB_HOLD_BUILD:-}" ]; then
  echo $$ >"$STUB_HOLD_BUILD"
  exec sleep 60
fi
