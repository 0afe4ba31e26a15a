#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine (cmake/wine-run.sh) on an X display
# of its own with a window manager: a private Xvfb (tests/support/x_display.sh
# picks its number), gone when the program ends. gtest's discovery at build time
# runs here too, so it never touches a display of the user's.
#
# Usage: on_display.sh PROGRAM.exe [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"

if [[ -z "${OTBOY_ON_DISPLAY:-}" ]]; then
  OTBOY_ON_DISPLAY=1 exec "$root/tests/support/x_display.sh" --size 1024x768x24 "$0" "$@"
fi
unset OTBOY_ON_DISPLAY

wm=""
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  return 0
}
trap cleanup EXIT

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

# One program at a time in it: the prefix's server has one foreground window and
# one keyboard focus for all its programs, whatever display each is on, so two
# side by side take the focus from each other. (ctest runs the cases one at a
# time already; this covers two builds' runs, or a run by hand, at once.)
if [[ -n "${OTBOY_WINEPREFIX:-}" ]]; then
  mkdir -p "$(dirname "$OTBOY_WINEPREFIX")"
  exec 9>"$OTBOY_WINEPREFIX.desktop.lock"
  flock 9
fi

set +e
"$root/cmake/wine-run.sh" "$@" 9>&-
code=$?
set -e
exit "$code"
