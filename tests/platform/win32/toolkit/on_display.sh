#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine (cmake/wine-run.sh) on an X display
# of its own: a private Xvfb, gone when the program ends.
#
# Usage: on_display.sh PROGRAM.exe [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"

state="$(mktemp -d)"
xvfb=""
cleanup() {
  [[ -n "${wm:-}" ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$state"
}
trap cleanup EXIT

# -displayfd: the server picks a free display itself, so runs side by side never collide.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [[ -s "$state/display" ]] && break
  sleep 0.05
done
[[ -s "$state/display" ]] || { echo "on_display.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$state/display")"
export DISPLAY
# A window manager, as the user has: Wine waits for one to map a window.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!

# A prefix of the toolkit's own, never one that programs without a display share:
# Wine's desktop lives on the display of the prefix's first program. (The
# shutdown tests also end every window program of their prefix.)
if [[ -n "${OTBOY_WINEPREFIX:-}" ]]; then
  export OTBOY_WINEPREFIX="$OTBOY_WINEPREFIX-toolkit"
else
  dir="$(cd "$(dirname "$1")" && pwd)"
  while [[ "$dir" != "/" && ! -f "$dir/CMakeCache.txt" ]]; do dir="$(dirname "$dir")"; done
  [[ -f "$dir/CMakeCache.txt" ]] && export OTBOY_WINEPREFIX="$dir/wine-prefix-toolkit"
fi

set +e
"$root/cmake/wine-run.sh" "$@"
code=$?
set -e
exit "$code"
