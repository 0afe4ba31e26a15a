#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private PipeWire (with WirePlumber and pipewire-pulse) that has one
# null sink, on a private session bus, then stops them: the sound stack of a GNOME desktop.
#
# Usage: tests/support/pipewire_server.sh CMD [ARGS...]
#
# The command sees the same variables as with sound_server.sh (PULSE_SERVER, PULSE_CLIENTCONFIG,
# OTBOY_SOUND_DIR, OTBOY_SOUND_SINK, OTBOY_SOUND_MONITOR, OTBOY_SOUND_RATE), and also
#   DBUS_SESSION_BUS_ADDRESS   the private session bus (WirePlumber needs one; a desktop started
#                              by the command joins it)
#   OTBOY_SOUND_SERVER         "pipewire"
# PulseAudio itself is not used: pipewire-pulse answers its protocol.
set -euo pipefail
# shellcheck source=tests/support/sound_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/sound_common.sh"

if [[ $# -eq 0 ]]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/otboy-pipewire.XXXXXX")"
pids=()

stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 1 60); do
      kill -0 "${pids[i]}" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

prepare_sound_folder "$dir"

had_runtime=${XDG_RUNTIME_DIR+set}
caller_runtime=${XDG_RUNTIME_DIR-}
export XDG_RUNTIME_DIR="$dir/runtime"
server_env=(env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
  XDG_STATE_HOME="$dir/home/.local/state" XDG_DATA_HOME="$dir/home/.local/share")

# The session bus, as a desktop session has it (its services can be activated).
exec {address_fd}<> <(:)
dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
  --print-address="$address_fd" </dev/null >"$dir/bus.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$address_fd" address || {
  echo "pipewire_server.sh: the session bus did not start" >&2
  exit 125
}
exec {address_fd}>&-
export DBUS_SESSION_BUS_ADDRESS="$address"

"${server_env[@]}" pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 30))
while ((SECONDS < deadline)); do
  [[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]] && break
  sleep 0.02
done
"${server_env[@]}" wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
pids+=($!)
"${server_env[@]}" pipewire-pulse </dev/null >"$dir/pipewire-pulse.log" 2>&1 &
pids+=($!)

export_sound_variables "$dir" "unix:$XDG_RUNTIME_DIR/pulse/native"
export OTBOY_SOUND_SERVER=pipewire

# Each step is seconds on a loaded machine. 125 when one does not come: the command never
# ran, and the trouble is the servers', not the command's.
if ! await_sound_server; then
  echo "pipewire_server.sh: pipewire-pulse did not come up" >&2
  cat "$dir"/*.log >&2
  exit 125
fi
if ! timeout 20 pactl load-module module-null-sink sink_name=testsink rate=48000 channels=2 \
  >/dev/null; then
  echo "pipewire_server.sh: the null sink could not be made" >&2
  cat "$dir"/*.log >&2
  exit 125
fi
# The default is WirePlumber's to keep: it may take a moment to see the new sink.
deadline=$((SECONDS + 30))
while ((SECONDS < deadline)); do
  timeout 10 pactl set-default-sink testsink 2>/dev/null &&
    timeout 10 pactl set-default-source testsink.monitor 2>/dev/null &&
    [[ "$(timeout 10 pactl get-default-sink 2>/dev/null)" == testsink ]] && break
  sleep 0.05
done
if [[ "$(timeout 10 pactl get-default-sink 2>/dev/null)" != testsink ]]; then
  echo "pipewire_server.sh: the null sink is not the default" >&2
  cat "$dir"/*.log >&2
  exit 125
fi
# XDG_RUNTIME_DIR was the servers' own: the command keeps the one it had.
if [[ -n "$had_runtime" ]]; then export XDG_RUNTIME_DIR="$caller_runtime"; else unset XDG_RUNTIME_DIR; fi

status=0
"$@" || status=$?
exit "$status"
