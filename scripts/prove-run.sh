#!/usr/bin/env bash
# Proves the README's run command: starts scripts/run.sh on the X display this
# script runs on (run it under `xvfb-run -a`), waits for the window titled
# "Ovelin V1.4", closes it with Esc and expects exit status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${DISPLAY:?run under xvfb-run -a}"
unset QT_QPA_PLATFORM

log=$(mktemp)
scripts/run.sh >"$log" 2>&1 &
pid=$!
fail() {
  echo "run command: $*" >&2
  tail -n 30 "$log" >&2
  kill "$pid" 2>/dev/null || true
  rm -f "$log"
  exit 1
}

window=""
for _ in $(seq 600); do  # the run command may build first: up to 5 minutes
  window=$(xdotool search --name '^Ovelin V1\.4$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
[ -n "$window" ] || fail "no window titled \"Ovelin V1.4\" appeared"

xdotool windowfocus --sync "$window"
xdotool key --window "$window" Escape
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the window did not close on Esc"
set +e
wait "$pid"
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "exit status $rc"
rm -f "$log"
echo "run command: window \"Ovelin V1.4\" appeared and closed on Esc with status 0"
