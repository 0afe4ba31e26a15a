#!/usr/bin/env bash
# Builds otboy and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTBOY_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec build/release/src/app/otboy "$@"
