#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [SECONDS]   (default 60 each)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh build test-build run test fuzz
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DOTBOY_FUZZ=ON -DOTBOY_TESTS=ON -DOTBOY_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for dir in tests/fuzz/corpus/*/; do targets+=("fuzz_$(basename "$dir")"); done
built=()
for target in "${targets[@]}"; do
  if cmake --build "$build" -j"$(nproc)" --target "$target"; then built+=("$target"); else exit 1; fi
done
export ASAN_OPTIONS="detect_leaks=0"
for target in "${built[@]}"; do
  corpus="tests/fuzz/corpus/${target#fuzz_}"
  work="$(mktemp -d)"
  echo "== $target for ${seconds}s"
  # New inputs go to a scratch folder; the kept corpus only seeds the run.
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=120000 "$work" "$corpus" 2>&1 | tail -n 12
  rm -rf "$work"
done
