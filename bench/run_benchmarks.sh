#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark against the services it is started beside (a private
# sound server and system bus: scripts/bench.sh starts them) and prints one table.
# Usage: OTBOY_BENCH_DISPLAY=N run_benchmarks.sh BUILD_DIR [--smoke]
# The X displays are the caller's choice: N for the whole-process figures and
# N+1 to N+5 for the real program's alarm, one a format; each must be free.
set -euo pipefail

build="$1"
smoke=0
[[ "${2:-}" == "--smoke" ]] && smoke=1
bin="$build/bench"
here="$(cd "$(dirname "$0")" && pwd)"
display="${OTBOY_BENCH_DISPLAY:-}"
display="${display#:}"
if [[ ! "$display" =~ ^[0-9]+$ ]]; then
  echo "run_benchmarks.sh: set OTBOY_BENCH_DISPLAY to a free X display number" >&2
  exit 2
fi
alarm_formats=WAV,MP3,WMA,MID,AVI
for n in $(seq "$display" $((display + 5))); do
  if [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]]; then
    echo "run_benchmarks.sh: display :$n is taken; choose another OTBOY_BENCH_DISPLAY" >&2
    exit 2
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/otboy-bench.XXXXXX")"
xvfb_pid=""
cleanup() {
  local status=$?
  if [[ -n "$xvfb_pid" ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export OTBOY_BENCH_SMOKE="$smoke"
export OTBOY_BENCH_RESULTS="$work/results.tsv"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A home, a cache (GStreamer's registry) and a temporary folder of the run's
# own: nothing the machine's user has built up flatters or burdens a figure.
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/home/.config"
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$TMPDIR"
unset GST_REGISTRY
# A session bus of the run's own (scripts/bench.sh starts one): without one,
# every Qt program would autolaunch a bus of its own for the display.
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || echo "warning: no session bus; Qt autolaunches one" >&2
details="$work/details.txt"
: >"$details"

if ((smoke)); then
  process_args=(--rounds 1 --cpu-rounds 1 --cpu-seconds 3 --settle-seconds 0.5)
  alarm_runs=1
  play_runs=2
  real_alarm_args=(--runs 1)
  media_window_args=(--entries 1000 --rounds 1)
  pipewire_alarm_args=(--runs 1)
else
  # An even number of CPU rounds: which program is clicked first alternates.
  process_args=(--rounds 15 --cpu-rounds 4 --cpu-seconds 60 --settle-seconds 1)
  alarm_runs=5
  play_runs=15
  real_alarm_args=(--runs 5 --cold)
  media_window_args=(--entries 100000 --rounds 5)
  pipewire_alarm_args=(--runs 3)
fi

# The alarm files, as users' files of each kind are written (bench/alarm/alarm_files.py):
# a sine that starts at once at half of full scale, or one organ note.
/usr/bin/python3 "$here/alarm/alarm_files.py" "$work" "$alarm_formats"

step() { echo "== $*" >&2; }

# The registry built before anything is timed; the cold figures have caches of their own.
gst-inspect-1.0 playbin >/dev/null

Xvfb ":$display" -nolisten tcp -noreset -screen 0 1024x768x24 2>"$work/xvfb.log" &
xvfb_pid=$!
DISPLAY=":$display"
export DISPLAY
for _ in $(seq 1 200); do
  xdpyinfo >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }

step "whole process: start, memory, CPU and wake-ups against the floor (DISPLAY $DISPLAY)"
"$bin/otboy_process_bench" --program "$build/src/app/otboy" --floor "$bin/otboy_bench_floor" \
  --details "$details" "${process_args[@]}"

step "alarm latency in the in-memory harness ($alarm_formats), made ready and not"
harness_files=()
for format in ${alarm_formats//,/ }; do
  harness_files+=(--file "$format=$work/alarm.$format")
done
OTBOY_BENCH_RESULTS="$work/harness.tsv" "$bin/otboy_alarm_latency" "${harness_files[@]}" \
  --runs "$alarm_runs" --device "${OTBOY_SOUND_MONITOR:-testsink.monitor}" \
  --lead-in "$work/lead-in.tsv" >>"$details"
# Its windows are doubles: say so beside the real program's rows.
sed 's/^alarm latency, /alarm latency, in-memory harness, /' "$work/harness.tsv" >>"$OTBOY_BENCH_RESULTS"

step "alarm latency of the real program in real windows ($alarm_formats; displays :$((display + 1)) to :$((display + 5)))"
mkdir "$work/real-alarm"
/usr/bin/python3 "$here/alarm/real_alarm.py" --otboy "$build/src/app/otboy" \
  --watch "$bin/otboy_window_watch" --playbin "$bin/otboy_bench_playbin" --floor "$bin/otboy_bench_floor" \
  --display $((display + 1)) --formats "$alarm_formats" --work "$work/real-alarm" \
  --details "$details" "${real_alarm_args[@]}" >&2

step "alarm latency of the real program on PipeWire ($alarm_formats; displays :$((display + 1)) to :$((display + 5)))"
mkdir "$work/real-alarm-pipewire"
/usr/bin/python3 "$here/alarm/real_alarm.py" --otboy "$build/src/app/otboy" \
  --watch "$bin/otboy_window_watch" --playbin "$bin/otboy_bench_playbin" --floor "$bin/otboy_bench_floor" \
  --display $((display + 1)) --formats "$alarm_formats" --work "$work/real-alarm-pipewire" \
  --details "$details" --sound pipewire --memory-rounds 0 "${pipewire_alarm_args[@]}" >&2

step "ten play commands against one"
"$bin/otboy_play_commands" "$work/alarm.WAV" "$work/alarm.MP3" --runs "$play_runs" >>"$details"

step "the real media window on a big folder (DISPLAY $DISPLAY)"
"$bin/otboy_media_window_bench" --program "$build/src/app/otboy" "${media_window_args[@]}" >>"$details"

step "file list fill (Google Benchmark)"
"$bin/otboy_file_list_bench" --benchmark_color=false >>"$details"

step "folder list fill"
"$bin/otboy_folder_list_bench" >>"$details"

echo
echo "Details:"
sed 's/^/  /' "$details"
echo
{
  printf 'figure\totboy\tfloor\tratio\tgoal\tverdict\n'
  cat "$OTBOY_BENCH_RESULTS"
} | column -t -s $'\t'
if ((smoke)); then
  echo "smoke run: every benchmark ran; no time is judged"
fi
