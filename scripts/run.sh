#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running otboy needs, builds it (build/release) and
# starts it. One line per step; everything the tools print goes to
# build/release/build.log, shown when a step fails. Later starts need no rebuild:
# run build/release/src/app/otboy, or install it (see Install in README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
log="$build/build.log"
binary="$build/src/app/otboy"
mkdir -p "$build"
: >"$log"

step() {
  local what="$1"
  shift
  echo "== $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "otboy: $what failed; the log ($log) follows:" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# Stops at once, before anything is built, when packages are missing and cannot be
# installed; what it has to say goes to the terminal, apt's chatter to the log.
echo "== packages"
bash scripts/install-deps.sh build run >>"$log" || exit 1
step "configuring" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTBOY_TESTS=OFF
step "building" cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
echo "== starting otboy; start it again any time with: $binary"
exec "$binary" "$@"
