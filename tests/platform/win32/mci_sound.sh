#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the media command tests under a private sound server and checks that
# the MciSound cases reached its sink: one 440 Hz sine at half scale, once.
# Usage: mci_sound.sh SOUND_SERVER_SCRIPT EMULATOR TEST_EXE
set -euo pipefail
server="$1"
emulator="$2"
exe="$3"

check() {
  local out="$OTBOY_SOUND_DIR/sink.raw"
  parec --latency-msec=20 --device="$OTBOY_SOUND_MONITOR" --format=s16le --rate=48000 \
    --channels=1 >"$out" &
  local recorder=$!
  sleep 0.3
  local status=0
  "$emulator" "$exe" --gtest_filter='MciSound.*' || status=$?
  sleep 0.3
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  [[ $status -eq 0 ]] || return "$status"

  local stats
  stats="$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out" -n stat 2>&1)"
  local trimmed
  trimmed="$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out" -n \
    silence 1 0.01 2% reverse silence 1 0.01 2% reverse stat 2>&1)"
  awk '{ print "sink: " $0 }' <<<"$stats"
  local frequency peak length
  frequency="$(echo "$stats" | awk -F: '/Rough +frequency/ {gsub(/ /, "", $2); print $2}')"
  peak="$(echo "$stats" | awk -F: '/Maximum amplitude/ {gsub(/ /, "", $2); print $2}')"
  length="$(echo "$trimmed" | awk -F: '/Length \(seconds\)/ {gsub(/ /, "", $2); print $2}')"
  echo "sink: sound of ${length:-?} s, peak ${peak:-?}, about ${frequency:-?} Hz"
  # Ten playbacks on top of each other would clip; ten restarts would sound longer.
  awk -v f="${frequency:-0}" -v p="${peak:-0}" -v l="${length:-0}" 'BEGIN {
    ok = (f > 425 && f < 455) && (p > 0.3 && p < 0.7) && (l > 0.85 && l < 1.4);
    exit ok ? 0 : 1 }' || { echo "mci_sound.sh: the sink did not get the one 440 Hz second" >&2; return 1; }

  "$emulator" "$exe" --gtest_filter='-MciSound.*'
}
export -f check
export emulator exe
exec bash "$server" bash -c check
