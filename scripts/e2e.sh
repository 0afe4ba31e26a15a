#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds otboy if needed and runs the end-to-end cases alone, side by side as the cores allow:
# the real program in real windows on private displays (see tests/e2e/).
#   scripts/e2e.sh              the normal build (build/test)
#   scripts/e2e.sh --sanitize   the same under AddressSanitizer + UBSan (build/sanitize)
#   further arguments go to ctest (e.g. -R typical)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/test
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build=build/sanitize
  options=(-DCMAKE_BUILD_TYPE=Debug -DOTBOY_SANITIZE=ON)
fi

bash scripts/install-deps.sh build test-build run test e2e gnome a11y-test

cmake -S . -B "$build" -DOTBOY_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target otboy otboy_e2e_xwayland_display
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
ctest --test-dir "$build" -L e2e --output-on-failure -j"$(bash scripts/desktop-jobs.sh)" "$@" ||
  status=$?
echo "Screenshots and logs: $build/tests/e2e/e2e-artifacts/"
exit "$status"
