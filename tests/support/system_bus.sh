#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private D-Bus daemon that stands in for the system
# bus, with python-dbusmock stand-ins for the system services it asks for.
# Nothing of this machine's own bus or services is ever reached.
#
# Usage: system_bus.sh [OPTION...] [--] COMMAND [ARG...]
#
# Options:
#   --networkmanager[=JSON]   start the NetworkManager mock (no devices, no connections)
#   --logind[=JSON]           start the logind mock (PowerOff(b), Reboot(b), CanPowerOff ...)
#   --systemd[=JSON]          start the systemd mock, made ready for a power-off: the unit
#                             poweroff.target exists (StartUnit works on it) and
#                             org.freedesktop.systemd1.Manager.PowerOff() is added
#   --template=NAME[=JSON]    start any other system-bus dbusmock template (NAME as for
#                             "python3 -m dbusmock -t NAME", or the path of a template file)
#                             JSON: the template's parameters, as for "python3 -m dbusmock -p"
#   --no-bus                  start no bus at all: DBUS_SYSTEM_BUS_ADDRESS names a socket
#                             that nobody listens on (every connection attempt fails at once)
#   --logs=DIR                copy the bus's and the mocks' logs into DIR at the end
#   -h, --help                show this text
#
# The command runs with these variables exported:
#   DBUS_SYSTEM_BUS_ADDRESS   the private bus (or the dead socket with --no-bus)
#   OTBOY_SYSTEM_BUS_DIR      a temporary folder of this run, removed at the end; each mock
#                             logs its calls to $OTBOY_SYSTEM_BUS_DIR/<template>.log
# Every mock owns its well-known name before the command starts. Afterwards the mocks and
# the bus are stopped and the folder removed; the exit status is the command's (or 125
# when the bus or a mock could not be started).
set -euo pipefail

readonly python=/usr/bin/python3
readonly startup_timeout_s=30

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
die() {
  echo "system_bus.sh: $*" >&2
  exit 125
}

templates=()   # template names, in the order given
parameters=()  # their parameters (JSON), "" for none
no_bus=0
log_copy_dir=""

add_template() {
  local option="$1" name json=""
  name="${option%%=*}"
  [[ "$option" == *=* ]] && json="${option#*=}"
  [[ -n "$name" ]] || die "empty template name"
  templates+=("$name")
  parameters+=("$json")
}

while [[ $# -gt 0 ]]; do
  case "$1" in
    --networkmanager | --logind | --systemd) add_template "${1#--}" ;;
    --networkmanager=* | --logind=* | --systemd=*) add_template "${1#--}" ;;
    --template=*) add_template "${1#--template=}" ;;
    --no-bus) no_bus=1 ;;
    --logs=*) log_copy_dir="${1#--logs=}" ;;
    -h | --help)
      usage
      exit 0
      ;;
    --)
      shift
      break
      ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) break ;;
  esac
  shift
done
[[ $# -gt 0 ]] || die "no command given (see --help)"
if [[ $no_bus -eq 1 && ${#templates[@]} -gt 0 ]]; then
  die "--no-bus leaves no bus for the mocks"
fi

# A unix socket path must stay short: fall back to /tmp when TMPDIR is deep.
base="${TMPDIR:-/tmp}"
[[ ${#base} -gt 60 ]] && base=/tmp
run_dir="$(mktemp -d "$base/otboy-bus.XXXXXXXX")"
socket="$run_dir/system_bus_socket"

pids=()
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # Mocks first, so that none of them sees its bus vanish and complains.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [[ -n "$log_copy_dir" ]]; then
    mkdir -p "$log_copy_dir"
    cp "$run_dir"/*.log "$log_copy_dir"/ 2>/dev/null || true
  fi
  rm -rf "$run_dir"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

export OTBOY_SYSTEM_BUS_DIR="$run_dir"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$socket"

name_has_owner() {
  dbus-send --system --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
    grep -q true
}

# Waits until `check ARGS` succeeds, giving up when process $1 has died or the time is out.
wait_for() {
  local pid="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + startup_timeout_s))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || return 1
    ((SECONDS < deadline)) || {
      echo "system_bus.sh: timed out waiting for $what" >&2
      return 1
    }
    sleep 0.05
  done
}

show_log() {
  [[ -s "$1" ]] && sed 's/^/  | /' "$1" >&2
  return 0
}

if [[ $no_bus -eq 0 ]]; then
  # No service directories: nothing can be activated, every name is a mock or absent.
  cat >"$run_dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$run_dir/bus.conf" --nofork --nopidfile --nosyslog \
    >"$run_dir/bus.log" 2>&1 &
  pids+=($!)
  if ! wait_for "${pids[0]}" "the bus" test -S "$socket" ||
    ! wait_for "${pids[0]}" "the bus" name_has_owner org.freedesktop.DBus; then
    show_log "$run_dir/bus.log"
    die "the private bus did not start"
  fi
fi

bus_name_of() {
  "$python" - "$1" <<'EOF'
import sys
from dbusmock.mockobject import load_module
print(load_module(sys.argv[1]).BUS_NAME)
EOF
}

mock_call() {
  dbus-send --system --print-reply --reply-timeout=5000 "$@" >/dev/null
}

for i in "${!templates[@]}"; do
  template="${templates[i]}"
  log="$run_dir/$(basename "${template%.py}").log"
  bus_name="$(bus_name_of "$template")" || die "cannot load the dbusmock template $template (is python3-dbusmock installed?)"
  arguments=(-m dbusmock --system -t "$template" -l "$log")
  [[ -n "${parameters[i]}" ]] && arguments+=(-p "${parameters[i]}")
  "$python" "${arguments[@]}" >"$log.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  if ! wait_for "$pid" "$bus_name" name_has_owner "$bus_name"; then
    show_log "$log.out"
    die "the $template mock did not start"
  fi
  if [[ "$template" == systemd ]]; then
    mock_call --dest=org.freedesktop.systemd1 /org/freedesktop/systemd1 \
      org.freedesktop.DBus.Mock.AddMockUnit string:poweroff.target ||
      die "could not prepare the systemd mock"
    mock_call --dest=org.freedesktop.systemd1 /org/freedesktop/systemd1 \
      org.freedesktop.DBus.Mock.AddMethod string:org.freedesktop.systemd1.Manager \
      string:PowerOff string: string: string: ||
      die "could not prepare the systemd mock"
  fi
done

# Not exec: the traps must outlive the command to stop the services.
set +e
"$@"
status=$?
set -e
exit "$status"
