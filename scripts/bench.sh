#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release, build/bench) and runs them, printing one table.
#   scripts/bench.sh          every benchmark in full (about forty minutes)
#   scripts/bench.sh --smoke  a very short run of each: checks that they run, judges no time
# Starts what they need itself: Xvfb displays, private sound servers with a null
# sink, a private system bus (with a stand-in for logind, so that keeping the
# computer awake while armed succeeds as on a desktop) and session bus; all are
# stopped at the end.
# The displays are OTBOY_BENCH_DISPLAY and the five after it (e.g. OTBOY_BENCH_DISPLAY=240);
# without it, a free run of six is picked at random from 100 to 899, never the lowest free one.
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
if [[ -z "${OTBOY_BENCH_DISPLAY:-}" ]]; then
  for _ in $(seq 1 50); do
    base=$((100 + RANDOM % 800))
    taken=0
    for n in $(seq "$base" $((base + 5))); do
      [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && taken=1
    done
    ((taken)) || break
  done
  export OTBOY_BENCH_DISPLAY="$base"
fi
echo "benchmark displays :${OTBOY_BENCH_DISPLAY#:} to :$((${OTBOY_BENCH_DISPLAY#:} + 5))" >&2
exec tests/support/sound_server.sh tests/support/system_bus.sh --logind dbus-run-session -- \
  bench/run_benchmarks.sh "$(pwd)/$build" "${mode[@]}"
