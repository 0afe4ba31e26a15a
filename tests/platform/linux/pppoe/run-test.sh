#!/bin/bash
# SPDX-License-Identifier: MIT
# Boots a user-mode Linux guest that brings up a real PPPoE connection through
# a real NetworkManager and pppoe-server, runs the hang-up test program in it,
# and reads the guest's findings from a shared work folder.
#
# Usage: run-test.sh [--sanitized] TEST_PROGRAM
# OTBOY_PPPOE_GUEST_SECONDS (default 100) bounds the guest's whole run.
# Exit: 0 all checks passed, 1 a check failed or the guest did not finish,
# 77 skipped (--sanitized: AddressSanitizer cannot run inside the guest, whose
# processes get a 512 GiB address space, too small for its shadow memory).
set -uo pipefail

if [[ "${1:-}" == --sanitized ]]; then
  echo "skipped: AddressSanitizer's shadow memory does not fit a user-mode Linux process"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
probe=${1:?usage: run-test.sh [--sanitized] TEST_PROGRAM}
probe="$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")"
guest_seconds=${OTBOY_PPPOE_GUEST_SECONDS:-100}

missing=()
for tool in linux.uml NetworkManager nmcli pppoe-server pppoe pppd modprobe ip dbus-daemon \
  dbus-send pgrep; do
  PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -d /usr/lib/uml/modules ]] || missing+=(/usr/lib/uml/modules)
if ((${#missing[@]})); then
  echo "missing: ${missing[*]} (scripts/install-deps.sh pppoe installs them)" >&2
  exit 1
fi

# The work folder's path goes on the guest's kernel command line: keep it plain.
temp=${TMPDIR:-/tmp}
[[ "$temp" =~ ^[A-Za-z0-9._/-]+$ ]] || temp=/tmp
work=$(mktemp -d "$temp/otboy-pppoe.XXXXXX")
guest_group=
cleanup() {
  # The guest's kernel leads a process group of its own that holds every host
  # process it made; whatever is left of it goes.
  if [[ -n "$guest_group" ]] && pgrep -g "$guest_group" >/dev/null; then
    kill -KILL -- "-$guest_group" 2>/dev/null
    wait 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The guest powers itself off a little before the host would pull the plug.
printf 'here=%q\nprobe=%q\nwatchdog_seconds=%d\n' "$here" "$probe" $((guest_seconds - 10)) \
  >"$work/guest.env"
cp "$here/guest-init.sh" "$work/init"
mkdir "$work/uml"

now() { date +%s.%N; }
started=$(now)
setsid linux.uml umid=otboy-pppoe uml_dir="$work/uml" mem=1G \
  root=/dev/root rootfstype=hostfs rootflags=/ ro \
  init="$work/init" otboy_work="$work" \
  con0=null,fd:1 con=null >"$work/console.log" 2>&1 </dev/null &
guest_pid=$!
# A non-interactive shell's background job is no group leader, so setsid did not fork.
guest_group=$guest_pid

deadline=$((SECONDS + guest_seconds))
while kill -0 "$guest_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
if kill -0 "$guest_pid" 2>/dev/null; then
  echo "the guest did not power off within ${guest_seconds} s" >&2
  kill -KILL -- "-$guest_pid" 2>/dev/null
fi
wait "$guest_pid" 2>/dev/null
ended=$(now)

show() {
  [[ -s "$work/$1" ]] || return 0
  echo "----- $1"
  cat "$work/$1"
}
status=$(cat "$work/guest-status" 2>/dev/null)
# The guest's logs only matter when something went wrong.
if [[ "$status" != 0 ]]; then
  for file in guest.log isp-pppd.log NetworkManager.log pppoe-server.log dbus.log; do
    show "$file"
  done
  if [[ ! -s "$work/guest.log" ]]; then show console.log; fi
fi
show probe-results
show checks

# Times, from the host's start of the guest (the guest's clock is the host's).
declare -A at=()
if [[ -f "$work/times" ]]; then
  while IFS='=' read -r name value; do at[$name]=$value; done <"$work/times"
fi
span() { [[ -n "${at[$2]:-}" && -n "${at[$3]:-}" ]] && awk -v a="${at[$2]}" -v b="${at[$3]}" \
  -v n="$1" 'BEGIN { printf "  %-30s %6.2f s\n", n, b - a }'; }
at[host_start]=$started
at[host_end]=$ended
echo "----- times"
span "guest boot (to init)" host_start guest_init
span "guest set-up to NM ready" guest_init network_manager_ready
span "PPPoE connection up" pppoe_up_start pppoe_up_done
span "test program" hang_up_start probe_done
span "hang-up to ppp0 gone (client)" hang_up_start ppp0_gone_client
span "hang-up to ppp0 gone (isp)" hang_up_start ppp0_gone_isp
span "whole run" host_start host_end

if [[ -z "$status" ]]; then
  echo "FAILED: the guest did not finish its run" >&2
  exit 1
elif [[ "$status" != 0 ]]; then
  echo "FAILED: $status check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
