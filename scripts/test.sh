#!/usr/bin/env bash
# Builds duzere and runs every test, each build in a folder of its own, as the
# presets of the same names in CMakePresets.json set it up:
#   build           dev: GCC, RelWithDebInfo: the full suite, and the
#                   screenshot tool, which no test runs but which must keep
#                   building
#   build-sanitize  sanitize: GCC, Debug, the core tests under AddressSanitizer
#                   and UndefinedBehaviorSanitizer, duzere-cli's and the
#                   hostile suite among them
#   build-release   release: GCC, Release: the optimiser warns where the others
#                   do not
#   build-clang     clang: another compiler's warnings and behaviour
# All of them treat warnings as errors. First the sources' formatting is
# checked against .clang-format. On 8 cores or more two folders are built at
# once, each with half the jobs and a log of its own (FOLDER/test-run.log),
# printed when it is done. Safe to run again: each folder rebuilds only what
# changed. DUZERE_JOBS sets the number of parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/test.sh [--quick]

Without options: checks the formatting, then builds and tests the four builds
(build, build-sanitize, build-release, build-clang), warnings as errors; on 8
cores or more two at a time.

  --quick   only the normal build (build, the preset dev) and its tests:
            nothing else, no formatting check.
  --help    shows this.

Both install the packages they need first (scripts/install-deps.sh) and are
safe to run again. DUZERE_JOBS sets the number of parallel jobs (default:
nproc). For a quicker loop still: ctest --preset dev -LE slow.
EOF
}

quick=0
case ${1:-} in
"") ;;
--quick) quick=1 ;;
-h | --help)
  usage
  exit 0
  ;;
*)
  usage >&2
  exit 2
  ;;
esac

scripts/install-deps.sh

jobs=${DUZERE_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
started=$SECONDS

check_formatting() {
  if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "Not a git checkout: the formatting is not checked."
    return
  fi
  local unformatted=() file
  while IFS= read -r file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
      unformatted+=("$file")
    fi
  done < <(git ls-files '*.cpp' '*.h')
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format asks (clang-format -i fixes them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
  fi
  echo "Formatting: every file as .clang-format asks."
}

# The folder each preset builds in (CMakePresets.json).
declare -A folder_of=([dev]=build [sanitize]=build-sanitize [release]=build-release
  [clang]=build-clang)

# Configures, builds and tests one preset with JOBS parallel jobs:
# build_and_test PRESET JOBS. The steps are chained rather than left to set -e,
# which a caller's || would turn off.
build_and_test() {
  local preset=$1 jobs=$2 start=$SECONDS
  echo "=== ${folder_of[$preset]} (preset $preset, $jobs jobs)"
  cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs" || return 1
  echo "=== ${folder_of[$preset]}: built and tested in $((SECONDS - start)) s"
}

# Says which folder failed, and stops.
report_failure() {
  echo "FAILED: ${folder_of[$1]} (preset $1)${2:-}." >&2
  exit 1
}

if [ $quick -eq 1 ]; then
  build_and_test dev "$jobs" || report_failure dev
  echo "The normal build's tests passed in $((SECONDS - started)) s."
  exit 0
fi

check_formatting

# The sanitizer build's tests take longest, so it starts first.
presets=(sanitize dev release clang)
slots=1
if [ "$jobs" -ge 8 ]; then
  slots=2
fi
share=$((jobs / slots))

if [ $slots -eq 1 ]; then
  for preset in "${presets[@]}"; do
    build_and_test "$preset" "$share" || report_failure "$preset"
  done
  echo "All tests passed in $((SECONDS - started)) s."
  exit 0
fi

# Side by side: each folder's output goes to its log, printed whole when that
# folder is done, so that the folders' lines do not mix.
declare -A preset_of_pid=()
failed=""
print_log() {
  local folder=${folder_of[$1]}
  cat "$folder/test-run.log"
}
start_preset() {
  local preset=$1 folder=${folder_of[$1]}
  mkdir -p "$folder"
  build_and_test "$preset" "$share" >"$folder/test-run.log" 2>&1 &
  preset_of_pid[$!]=$preset
  echo "--- ${folder}: started ($share jobs), its output in $folder/test-run.log"
}
# Waits for one of the running folders and prints its log.
finish_one() {
  local pid status=0 preset
  wait -n -p pid || status=$?
  preset=${preset_of_pid[$pid]}
  unset "preset_of_pid[$pid]"
  print_log "$preset"
  if [ $status -ne 0 ] && [ -z "$failed" ]; then
    failed=$preset
    echo "--- ${folder_of[$preset]}: FAILED (status $status); no further folder is started" >&2
  fi
}

next=0
while [ $next -lt ${#presets[@]} ] || [ ${#preset_of_pid[@]} -gt 0 ]; do
  if [ -z "$failed" ] && [ $next -lt ${#presets[@]} ] && [ ${#preset_of_pid[@]} -lt $slots ]; then
    start_preset "${presets[$next]}"
    next=$((next + 1))
    continue
  fi
  [ ${#preset_of_pid[@]} -gt 0 ] || break
  finish_one
done

if [ -n "$failed" ]; then
  report_failure "$failed" "; its log is printed above and kept in ${folder_of[$failed]}/test-run.log"
fi
echo "All tests passed in $((SECONDS - started)) s."
