#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by sound_server.sh and pipewire_server.sh: the folder either sound server lives in,
# what the command sees of it, and the wait until it answers.

# The server's home and runtime folder under DIR, and a client.conf that starts no server of
# the user's own.
prepare_sound_folder() {
  mkdir -p "$1/home" "$1/runtime"
  chmod 700 "$1/runtime"
  printf 'autospawn = no\n' >"$1/client.conf"
}

# export_sound_variables DIR PULSE_SERVER: the variables the command sees (sound_server.sh's
# header names them).
export_sound_variables() {
  export PULSE_SERVER="$2"
  export PULSE_CLIENTCONFIG="$1/client.conf"
  export OTBOY_SOUND_DIR="$1"
  export OTBOY_SOUND_SINK=testsink
  export OTBOY_SOUND_MONITOR=testsink.monitor
  export OTBOY_SOUND_RATE=48000
}

# await_sound_server [PID]: until the server at PULSE_SERVER answers (true), or for 30 s, or
# until the process PID has ended (false). Up in well under a second; seconds on a loaded
# machine, where one asking may itself hang.
await_sound_server() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    if [[ -n "${1:-}" ]] && ! kill -0 "$1" 2>/dev/null; then return 1; fi
    timeout 10 pactl info >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# stop_process PID: asks it to end, and ends it when it has not within 5 s (a child is waited
# for by the caller).
stop_process() {
  local _
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null || true
}
