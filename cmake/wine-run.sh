#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program of a cross build under Wine, in a private prefix.
#
# Usage: cmake/wine-run.sh PROGRAM.exe [ARGS...]   (CMake's CMAKE_CROSSCOMPILING_EMULATOR)
#
# The prefix is $OTBOY_WINEPREFIX, or wine-prefix/ in the build tree that holds the program
# (found by its CMakeCache.txt); it is made on first use. Never the user's ~/.wine.
# The program runs under a Russian locale, so Wine's ANSI code page is 1251 as on a Russian
# Windows; the locale is built into the build tree when the system lacks it.
# WINEDEBUG defaults to -all; a caller's WINEDEBUG, WINEDLLOVERRIDES and LC_ALL win.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

program="$1"
shift

find_build_dir() {
  local dir
  dir="$(cd "$(dirname "$program")" && pwd)"
  while [[ "$dir" != "/" ]]; do
    [[ -f "$dir/CMakeCache.txt" ]] && { echo "$dir"; return 0; }
    dir="$(dirname "$dir")"
  done
  return 1
}

state="${OTBOY_WINE_STATE:-}"
if [[ -z "$state" ]]; then
  if ! build="$(find_build_dir)"; then
    echo "wine-run.sh: $program lies in no build tree; set OTBOY_WINEPREFIX" >&2
    exit 2
  fi
  state="$build"
fi
export WINEPREFIX="${OTBOY_WINEPREFIX:-$state/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop menu entries, file associations or Mono/Gecko installers from the prefix.
base_overrides="winemenubuilder.exe=d;mscoree=d;mshtml=d"

locale="${LC_ALL:-ru_RU.UTF-8}"
if ! locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}"; then
  locale_dir="${OTBOY_WINE_LOCPATH:-$state/wine-locale}"
  if [[ ! -d "$locale_dir/$locale" ]]; then
    mkdir -p "$locale_dir"
    (
      flock 9
      if [[ ! -d "$locale_dir/$locale" ]]; then
        # ru_RU.UTF-8 -> the ru_RU source in UTF-8
        localedef -i "${locale%%.*}" -f UTF-8 "$locale_dir/$locale.tmp" 2>/dev/null ||
          [[ -f "$locale_dir/$locale.tmp/LC_CTYPE" ]]
        mv "$locale_dir/$locale.tmp" "$locale_dir/$locale"
      fi
    ) 9>"$locale_dir.lock"
  fi
  export LOCPATH="$locale_dir"
fi

# A prefix is made for one Wine: another version, or 32-bit Wine added since, needs a new one.
stamp="$(bash "$(dirname "$0")/wine-prefix-stamp.sh")"
prefix_current() {
  [[ -f "$WINEPREFIX/system.reg" && -f "$WINEPREFIX/.otboy-ready" ]] &&
    [[ "$(cat "$WINEPREFIX/.otboy-ready")" == "$stamp" ]]
}
if ! prefix_current; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if ! prefix_current; then
      if [[ -d "$WINEPREFIX" ]]; then
        echo "wine-run.sh: the prefix $WINEPREFIX was made for another Wine; making it anew" >&2
        WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
      fi
      LC_ALL="$locale" WINEDLLOVERRIDES="$base_overrides" DISPLAY='' wineboot -i >/dev/null 2>&1
      wineserver -w
      printf '%s' "$stamp" >"$WINEPREFIX/.otboy-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$base_overrides"
# Wine's own server may go away under a loaded machine ("wine client error"): that
# is no result of the program's, and the run is made once more. Any other failure
# stands as it is.
errors="$(mktemp "${TMPDIR:-/tmp}/otboy-wine.XXXXXX")"
trap 'rm -f "$errors"' EXIT
for attempt in 1 2; do
  status=0
  env LC_ALL="$locale" wine "$program" "$@" 2> >(tee "$errors" >&2) || status=$?
  wait
  if [[ $attempt -eq 1 && $status -ne 0 ]] && grep -q '^wine client error' "$errors"; then
    echo "wine-run.sh: Wine's server went away; running $program once more" >&2
    continue
  fi
  exit "$status"
done
