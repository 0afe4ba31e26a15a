#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the windows' logic and the Win32 services for 64- and 32-bit Windows with
# mingw-w64 and runs their tests under Wine, in a private prefix (never ~/.wine).
#   scripts/test-windows.sh            both architectures (build/win64, build/win32)
#   further arguments go to ctest (e.g. -L win32)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
[[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
# 32-bit Windows programs need 32-bit Wine, a package of the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "test-windows: adding the i386 architecture to dpkg, for 32-bit Wine" >&2
  "${sudo[@]}" dpkg --add-architecture i386
fi
bash scripts/install-deps.sh windows/build windows/test

# One prefix and one locale for both builds: a prefix is over a gigabyte and takes seconds to make.
export OTBOY_WINEPREFIX="$PWD/build/wine/prefix"
export OTBOY_WINE_LOCPATH="$PWD/build/wine/locale"
mkdir -p build/wine

status=0
for arch in x86_64 i686; do
  build=build/win64
  [[ "$arch" == i686 ]] && build=build/win32
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" -DOTBOY_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(($(nproc) < 8 ? $(nproc) : 8))"
done
for build in build/win64 build/win32; do
  echo "== $build"
  # --no-tests=error: a 32-bit program that Wine cannot start would otherwise pass unseen.
  # As many side by side as the cores carry: each case has a Wine of its own, some a desktop.
  ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300 \
    -j"$(bash scripts/desktop-jobs.sh)" "$@" || status=$?
done
exit "$status"
