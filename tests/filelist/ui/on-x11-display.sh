#!/usr/bin/env bash
# Runs a window test (its arguments) on a virtual 1400 x 900 X display with
# openbox, so that the windows get the frames and title bars a desktop gives
# them. Where Xvfb, openbox or xprop is missing it skips (77), or fails when CI
# is set.
set -euo pipefail

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    if [ -n "${CI:-}" ]; then
      echo "FAIL: not installed: $tool (scripts/install-deps.sh installs it)" >&2
      exit 1
    fi
    echo "SKIPPED: not installed: $tool"
    exit 77
  fi
done

# A free display number, chosen by the server itself, so that tests run at
# once do not meet.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=:$number
wm=
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager is ready once it names itself on the root window.
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    break
  fi
  sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
