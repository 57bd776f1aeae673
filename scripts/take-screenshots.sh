#!/usr/bin/env bash
# Renders the README's screenshots into docs/ on a virtual display with a
# window manager, so that the windows have their frames: the main window with
# its Files and Edit menus, the progress and about windows, the thumbnail window
# (a turned row among its shots), each tab of the options window, and the
# options window once more at 1.5x scaling.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox)" >&2; exit 1; }
done
cmake -S . -B build -G Ninja >/dev/null
# (the build folder is the one the README commands use)
cmake --build build --target duzere-screenshots

# A free display number, chosen by the server itself, so that two runs on one
# machine do not meet.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1400x1000x24 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r number <"$fifo"
rm -f "$fifo"
display=:$number
wm=
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1
mkdir -p docs
shots=build/tools/screenshots/duzere-screenshots
DISPLAY=$display QT_QPA_PLATFORM=xcb "$shots" docs
# At 1.5x: the first tab, the one with the most controls.
DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 "$shots" docs scaled
echo "Screenshots written to docs/."
