#!/usr/bin/env bash
# Measures duzere-cli beside img2pdf, mutool, Pillow, ImageMagick and GraphicsMagick on photos
# and artwork from Debian's wallpaper packages, and writes docs/performance.md and
# docs/performance-scaling.png from the run.
#
#   bench/compare/run.sh            the full run: every job, 3 runs each (about 25 minutes on 15 cores)
#   bench/compare/run.sh --quick    10 to 50 files, one run; the report stays in build/bench-compare
#
# Other options (passed to compare.py): --reps N, --timeout SECONDS, --only JOB,JOB, --docs DIR,
# --cores LIST (every program under taskset -c LIST, e.g. 0,1 for the same table on 2 cores),
# --report-only (the report and chart again from the last run's figures),
# --no-install (use what is installed; missing tools are skipped with a note).
set -euo pipefail
started=$(date +%s.%N)
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# The benchmark's own packages; the build's come from scripts/install-deps.sh.
bench_packages=(
  gnome-backgrounds mate-backgrounds plasma-workspace-wallpapers
  mupdf-tools img2pdf python3-pil imagemagick graphicsmagick libjpeg-turbo-progs
  qpdf time gnuplot-nox python3 tesseract-ocr
)

install=1
args=()
for arg in "$@"; do
  case "$arg" in
    --no-install) install=0 ;;
    -h | --help)
      sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *) args+=("$arg") ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ "$install" -eq 1 ]; then
  scripts/install-deps.sh
  missing=()
  for package in "${bench_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if ! { "${sudo_cmd[@]}" apt-get update -qq &&
      "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
      echo "NOTE: could not install ${missing[*]}; the tools that are missing are skipped." >&2
    fi
  fi
fi

# A Release build of its own, so the figures do not depend on the developer's build type.
build_jobs=$(($(nproc) < 6 ? $(nproc) : 6))
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target duzere-cli -j "$build_jobs"

exec /usr/bin/python3 bench/compare/compare.py \
  --cli build-bench/src/cli/duzere-cli \
  --corpus build/bench-corpus \
  --work build/bench-compare \
  --started "$started" \
  ${args[@]+"${args[@]}"} \
  --argv ${args[@]+"${args[@]}"}
