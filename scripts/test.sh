#!/usr/bin/env bash
# Builds otboy with warnings as errors and runs every test.
#   scripts/test.sh              the normal build (build/test)
#   scripts/test.sh --sanitize   the same under AddressSanitizer + UBSan (build/sanitize)
#   further arguments go to ctest (e.g. -L logic)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build=build/sanitize
  options=(-DCMAKE_BUILD_TYPE=Debug -DOTBOY_SANITIZE=ON)
fi

lists=()
for list in scripts/deps/*.txt; do lists+=("$(basename "$list" .txt)"); done
bash scripts/install-deps.sh "${lists[@]}"

cmake -S . -B "$build" -DOTBOY_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 -LE e2e "$@" || status=$?
# The end-to-end cases mostly wait for a minute of the real clock: side by side.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j4 -L e2e "$@" || status=$?
exit "$status"
