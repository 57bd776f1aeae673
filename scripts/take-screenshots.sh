#!/usr/bin/env bash
# Renders the README's screenshots into docs/ on a virtual display with a
# window manager, so that the windows have their frames.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb openbox)" >&2; exit 1; }
done
cmake -S . -B build -G Ninja >/dev/null
# (the build folder is the one the README commands use)
cmake --build build --target duzere-screenshots

display=:57
Xvfb "$display" -screen 0 1000x700x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
mkdir -p docs
DISPLAY=$display QT_QPA_PLATFORM=xcb build/tools/screenshots/duzere-screenshots docs
echo "Screenshots written to docs/."
