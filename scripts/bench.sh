#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them, printing one table.
#   scripts/bench.sh          every benchmark in full (about ten minutes)
#   scripts/bench.sh --smoke  a very short run of each: checks that they run, judges no time
# Starts what they need itself: Xvfb on a free display, a private sound server
# with a null sink, a private system bus and session bus; all are stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=()
case "${1:-}" in
  "") ;;
  --smoke) mode=(--smoke) ;;
  *)
    echo "usage: $0 [--smoke]" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh build run test bench
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOTBOY_BENCH=ON -DOTBOY_TESTS=OFF \
  -DOTBOY_WERROR=ON >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec tests/support/sound_server.sh tests/support/system_bus.sh dbus-run-session -- \
  bench/run_benchmarks.sh "$(pwd)/$build" "${mode[@]}"
