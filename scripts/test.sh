#!/usr/bin/env bash
# Builds duzere and runs every test, each build in a folder of its own:
#   build           GCC, RelWithDebInfo: the full suite, and the screenshot tool,
#                   which no test runs but which must keep building
#   build-sanitize  GCC, Debug, the core tests under AddressSanitizer and
#                   UndefinedBehaviorSanitizer, duzere-cli's and the hostile
#                   suite among them
#   build-release   GCC, Release: the optimiser warns where the others do not
#   build-clang     clang: another compiler's warnings and behaviour
# All of them treat warnings as errors. First the sources' formatting is
# checked against .clang-format. Safe to run again: each folder rebuilds only
# what changed. DUZERE_JOBS sets the number of parallel jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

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

# Configures, builds and tests one folder: build_and_test FOLDER CMAKE-OPTION...
build_and_test() {
  local folder=$1 start=$SECONDS
  shift
  echo "=== $folder"
  cmake -S . -B "$folder" -G Ninja "$@"
  cmake --build "$folder" -j "$jobs"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs"
  echo "=== $folder: built and tested in $((SECONDS - start)) s"
}

check_formatting

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUZERE_WERROR=ON
# Left out of the default build (EXCLUDE_FROM_ALL), so built here by name.
cmake --build build -j "$jobs" --target duzere-screenshots

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug \
  -DDUZERE_SANITIZE=ON -DDUZERE_CORE_ONLY=ON -DDUZERE_WERROR=ON

build_and_test build-release -DCMAKE_BUILD_TYPE=Release -DDUZERE_WERROR=ON

CC=clang CXX=clang++ build_and_test build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUZERE_WERROR=ON

echo "All tests passed in $((SECONDS - started)) s."
