#!/usr/bin/env bash
# Builds duzere and starts it. Without a display, says so and shows the
# command-line program instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

if [ -x build/src/shell/duzere ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/src/shell/duzere "$@"
fi
if [ -x build/src/shell/duzere ]; then
  echo "No display found: the window cannot open here. Use the command-line program instead:" >&2
fi
exec build/src/cli/duzere-cli --help
