#!/usr/bin/env bash
# Runs every benchmark against the services it is started beside (a private
# sound server and system bus: scripts/bench.sh starts them) and prints one table.
# Usage: run_benchmarks.sh BUILD_DIR [--smoke]
set -euo pipefail

build="$1"
smoke=0
[[ "${2:-}" == "--smoke" ]] && smoke=1
bin="$build/bench"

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
# A session bus of the run's own (scripts/bench.sh starts one): without one,
# every Qt program would autolaunch a bus of its own for the display.
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || echo "warning: no session bus; Qt autolaunches one" >&2
details="$work/details.txt"
: >"$details"

if ((smoke)); then
  process_args=(--rounds 1 --cpu-rounds 1 --cpu-seconds 3 --settle-seconds 0.5)
  alarm_runs=1
  play_runs=2
else
  process_args=(--rounds 15 --cpu-rounds 3 --cpu-seconds 60 --settle-seconds 1)
  alarm_runs=5
  play_runs=15
fi

# The alarm files: a sine that starts at once at half of full scale.
sox -n -r 44100 -c 2 -b 16 "$work/alarm.WAV" synth 2 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 440 vol 0.5 | lame --quiet -b 128 - "$work/alarm.MP3"

step() { echo "== $*" >&2; }

# A display of its own: Xvfb picks a free number and writes it when it is ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

step "whole process: start, memory, CPU and wake-ups against the floor (DISPLAY $DISPLAY)"
"$bin/otboy_process_bench" --program "$build/src/app/otboy" --floor "$bin/otboy_bench_floor" \
  --details "$details" "${process_args[@]}"

step "alarm latency (WAV, MP3)"
"$bin/otboy_alarm_latency" --wav "$work/alarm.WAV" --mp3 "$work/alarm.MP3" --runs "$alarm_runs" \
  --device "${OTBOY_SOUND_MONITOR:-testsink.monitor}" >>"$details"

step "ten play commands against one"
"$bin/otboy_play_commands" "$work/alarm.WAV" "$work/alarm.MP3" --runs "$play_runs" >>"$details"

step "file list fill (Google Benchmark)"
"$bin/otboy_file_list_bench" --benchmark_color=false >>"$details"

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
