#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on a private Xvfb display, then stops the server.
#
# Usage: tests/support/x_display.sh [--size WxHxD] CMD [ARGS...]
#
# The display number is picked at random from 1000 to 9999 among those free,
# never the lowest free one (which on a developer's machine is the desktop's own,
# :0 when no X server runs there yet); a number another program takes at the same
# moment is given up for another one. The benchmark picks from 100 to 899, so a
# test never takes the displays it has chosen. The server listens on no TCP port.
# The command sees it in DISPLAY; its exit status is the script's.
set -euo pipefail

size=640x480x24
if [[ "${1:-}" == --size ]]; then
  size="$2"
  shift 2
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--size WxHxD] CMD [ARGS...]" >&2
  exit 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/otboy-x.XXXXXX")"
xvfb=""
cleanup() {
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# True once Xvfb serves display $1, its lock naming this very server; false when it
# ended (the number was taken meanwhile).
serving() {
  local n="$1"
  for _ in $(seq 1 200); do
    kill -0 "$xvfb" 2>/dev/null || return 1
    if [[ -S "/tmp/.X11-unix/X$n" ]] &&
      [[ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" == "$xvfb" ]]; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

display=""
for _ in $(seq 1 20); do
  n=$((1000 + (RANDOM * 32768 + RANDOM) % 9000))
  [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
  Xvfb ":$n" -screen 0 "$size" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  if serving "$n"; then
    display=":$n"
    break
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [[ -z "$display" ]]; then
  echo "x_display.sh: Xvfb did not start on a free display:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY="$display"
export DISPLAY
unset XAUTHORITY

set +e
"$@"
status=$?
set -e
exit "$status"
