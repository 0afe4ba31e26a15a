#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds otboy.exe for 64- and 32-bit Windows (Release, statically linked, symbols stripped)
# and packs each with a short note for the user:
#   build/windows-package/otboy-VERSION-windows-x64.zip
#   build/windows-package/otboy-VERSION-windows-x86.zip
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows/build windows/package

out="$PWD/build/windows-package"
rm -rf "$out"
mkdir -p "$out"
version="$(sed -n 's/^project(otboy VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
jobs="$(($(nproc) < 8 ? $(nproc) : 8))"

for arch in x86_64 i686; do
  name=x64
  [[ "$arch" == i686 ]] && name=x86
  build="build/package-$name"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DOTBOY_TESTS=OFF -DOTBOY_WERROR=ON >/dev/null
  cmake --build "$build" -j"$jobs" --target otboy
  stage="$out/otboy-$version-windows-$name"
  mkdir -p "$stage"
  "$arch-w64-mingw32-strip" -o "$stage/otboy.exe" "$build/src/app/otboy.exe"
  # Statically linked: nothing but the system's own DLLs may be imported.
  if "$arch-w64-mingw32-objdump" -p "$stage/otboy.exe" | grep -i 'DLL Name' |
    grep -viE '(kernel32|user32|gdi32|comctl32|shell32|ole32|oleaut32|advapi32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll'; then
    echo "package-windows.sh: otboy.exe needs a DLL that Windows does not have" >&2
    exit 1
  fi
  # The note in the Windows way: CRLF line ends, UTF-8 with a byte order mark.
  { printf '\xef\xbb\xbf'; sed 's/$/\r/' packaging/windows/README.txt; } >"$stage/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  (cd "$out" && zip -qr9 "otboy-$version-windows-$name.zip" "otboy-$version-windows-$name")
  rm -rf "$stage"
  echo "$out/otboy-$version-windows-$name.zip"
done
