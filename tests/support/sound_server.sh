#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command against a private PulseAudio server with one null sink, then stops the server.
#
# Usage: tests/support/sound_server.sh CMD [ARGS...]
#
# The server lives in a fresh temporary folder and listens on a unix socket there only, so runs in
# parallel do not meet. The command's exit status is the script's (125 when the server did not
# come up and the command never ran). The command sees:
#   PULSE_SERVER          unix:<folder>/native, the private server (libpulse, pulsesink, parec use it)
#   PULSE_CLIENTCONFIG    a client.conf that forbids autospawning a server of the user's own
#   OTBOY_SOUND_DIR       the temporary folder (removed afterwards); free for the command's own files
#   OTBOY_SOUND_SINK      the null sink, also the server's default sink: "testsink"
#   OTBOY_SOUND_MONITOR   its monitor source, the default source: "testsink.monitor"
#   OTBOY_SOUND_RATE      the sink's rate, 48000 (2 channels)
# Record what reached the sink with e.g.
#   parec --latency-msec=20 --device="$OTBOY_SOUND_MONITOR" --format=s16le --rate=48000 --channels=1
# (the default latency loses the start of a short sound).
# The server is stopped when the command ends, and also if this script is killed outright.
set -euo pipefail
# shellcheck source=tests/support/sound_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/sound_common.sh"

if [[ $# -eq 0 ]]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/otboy-sound.XXXXXX")"
server_pid=""
watchdog_pid=""

stop_server() {
  if [[ -n "$watchdog_pid" ]]; then
    kill "$watchdog_pid" 2>/dev/null || true
    wait "$watchdog_pid" 2>/dev/null || true
  fi
  if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then
    # It exits 1 to 2 s after SIGTERM; it is not left behind if it hangs.
    stop_process "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

prepare_sound_folder "$dir"
cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=testsink rate=48000 channels=2 norewinds=1
set-default-sink testsink
set-default-source testsink.monitor
PA

# HOME and XDG_RUNTIME_DIR only for the server: the command keeps its own (GStreamer's registry
# cache lives under HOME, and rebuilding it costs seconds).
env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
  PULSE_SERVER="unix:$dir/native" \
  pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$dir/server.pa" --disallow-exit \
  --disallow-module-loading --use-pid-file=no --system=no --log-target=file:"$dir/server.log" \
  </dev/null >/dev/null 2>&1 &
server_pid=$!
# Should this script be killed outright (SIGKILL, no traps), the server must not outlive it.
script_pid=$$
(
  trap 'exit 0' TERM
  while kill -0 "$script_pid" 2>/dev/null; do sleep 1 & wait $!; done
  stop_process "$server_pid"
  rm -rf "$dir"
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

export_sound_variables "$dir" "unix:$dir/native"
if ! await_sound_server "$server_pid"; then
  # 125: the command never ran; the trouble is the server's, not the command's.
  echo "sound_server.sh: PulseAudio did not come up" >&2
  [[ -f "$dir/server.log" ]] && cat "$dir/server.log" >&2
  exit 125
fi

status=0
"$@" || status=$?
exit "$status"
