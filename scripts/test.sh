#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds otboy with warnings as errors and runs every test.
#   scripts/test.sh              the normal build (build/test, or $OTBOY_BUILD_DIR)
#   scripts/test.sh --sanitize   the same under AddressSanitizer + UBSan (build/sanitize, or
#                                $OTBOY_BUILD_DIR)
#   further arguments go to ctest (e.g. -L logic)
# Without arguments it also cross-builds for Windows and runs those tests under Wine
# (scripts/test-windows.sh).
# Installs the packages of the test groups (ctest labels) that run, and only
# those: -L and -LE among the arguments choose the groups.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${OTBOY_BUILD_DIR:-build/test}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
sanitize=0
if [[ "${1:-}" == "--sanitize" ]]; then
  shift
  build=${OTBOY_BUILD_DIR:-build/sanitize}
  options=(-DCMAKE_BUILD_TYPE=Debug -DOTBOY_SANITIZE=ON)
  sanitize=1
fi

# The package lists (scripts/deps/) each group of tests needs besides building.
declare -A needs=(
  [logic]=""
  [qt]="run"
  [system_bus]="test system-bus-test"
  [media]="run test media-test"
  [packaging]="packaging"
  [pppoe]="pppoe"
  [e2e]="run test e2e gnome a11y-test"
  [gnome]="run test e2e gnome"
  [guest]="guest"
)
# The guest of the PPPoE test cannot run a sanitized program: it is skipped there.
((sanitize)) && unset 'needs[pppoe]'
# The booted guest installs the user's package, which a sanitized build is not: no such test there.
((sanitize)) && unset 'needs[guest]'

# The groups that the -L / -LE arguments leave (ctest takes both as regular expressions).
groups=()
for group in "${!needs[@]}"; do
  keep=1
  arguments=("$@")
  for ((i = 0; i < ${#arguments[@]}; i++)); do
    case "${arguments[i]}" in
      -L | --label-regex) [[ "$group" =~ ${arguments[i + 1]:-} ]] || keep=0 ;;
      -LE | --label-exclude) [[ "$group" =~ ${arguments[i + 1]:-} ]] && keep=0 ;;
    esac
  done
  ((keep)) && groups+=("$group")
done

lists=(build test-build)
for group in "${groups[@]}"; do
  for list in ${needs[$group]}; do lists+=("$list"); done
done
bash scripts/install-deps.sh "${lists[@]}"

status=0
# The sources as .clang-format says and the scripts shellcheck-clean: once, with the normal build.
if ((!sanitize)); then
  bash scripts/check-style.sh || status=$?
fi

cmake -S . -B "$build" -DOTBOY_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
leaks_on="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
# GStreamer and the program on a display keep caches to the end of the process
# on purpose: leak detection only where everything is ours to free.
leaks_off="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
ASAN_OPTIONS="$leaks_on" ctest --test-dir "$build" --output-on-failure --timeout 600 \
  -j"$(nproc)" -LE 'e2e|media|guest' "$@" || status=$?
if [[ " ${groups[*]} " == *" media "* ]]; then
  ASAN_OPTIONS="$leaks_off" ctest --test-dir "$build" --output-on-failure --timeout 600 \
    -j"$(nproc)" -L media "$@" || status=$?
fi
export ASAN_OPTIONS="$leaks_off"
# The end-to-end cases mostly wait for a minute of the real clock: side by side, as many as
# the cores carry (scripts/desktop-jobs.sh).
# Under the sanitizers on openbox only: the program's code is the same on either desktop, and
# GNOME Shell, a core of its own for each case, would double the run on a small machine.
e2e_desktops=(-L e2e)
((sanitize)) && e2e_desktops=(-L openbox)
if [[ " ${groups[*]} " == *" e2e "* || " ${groups[*]} " == *" gnome "* ]]; then
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j"$(bash scripts/desktop-jobs.sh)" \
    "${e2e_desktops[@]}" "$@" || status=$?
fi
# The booted guest's nights, alone: each keeps two cores busy and waits for a minute of the
# real clock, so nothing runs beside them.
if [[ " ${groups[*]} " == *" guest "* ]]; then
  ctest --test-dir "$build" --output-on-failure --timeout 900 -L guest "$@" || status=$?
fi
# The Windows build under Wine: once, with the normal build and the whole set.
if ((!sanitize)) && [[ $# -eq 0 ]]; then
  bash scripts/test-windows.sh || status=$?
fi
exit "$status"
