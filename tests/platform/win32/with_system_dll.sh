#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine (cmake/wine-run.sh) in a prefix of its
# own whose system folder holds DLL, where a real system keeps its own: the
# program must find it there, and no other of that name (one beside the program
# is a planted one). 32-bit programs of a 64-bit prefix see syswow64 as that folder.
#
# Usage: with_system_dll.sh DLL 32|64 PROGRAM.exe [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
dll="$1"
bits="$2"
shift 2

build="$(cd "$(dirname "$1")" && pwd)"
while [[ "$build" != "/" && ! -f "$build/CMakeCache.txt" ]]; do build="$(dirname "$build")"; done
export OTBOY_WINE_STATE="$build"
name="$(basename "$dll" .dll)"
export OTBOY_WINEPREFIX="${OTBOY_WINEPREFIX:-$build/wine-prefix}-$name"
if [[ ! -f "$OTBOY_WINEPREFIX/.otboy-ready" ||
  "$(cat "$OTBOY_WINEPREFIX/.otboy-ready")" != "$(bash "$root/cmake/wine-prefix-stamp.sh")" ]]; then
  # wine-run.sh makes the prefix (anew, for another Wine) before the DLL goes in.
  "$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1
fi
system="$OTBOY_WINEPREFIX/drive_c/windows/system32"
if [[ "$bits" == 32 && -d "$OTBOY_WINEPREFIX/drive_c/windows/syswow64" ]]; then
  system="$OTBOY_WINEPREFIX/drive_c/windows/syswow64"
fi
target="$system/$(basename "$dll")"
if ! cmp -s "$dll" "$target"; then
  # Side by side the cases copy at once: each puts a whole file in place.
  cp "$dll" "$target.$$"
  mv -f "$target.$$" "$target"
fi
exec "$root/cmake/wine-run.sh" "$@"
