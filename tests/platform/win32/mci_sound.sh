#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the media command tests under a private sound server and checks what each
# MciSound, MciResume and MciChanged case, recorded alone, sent to its sink. The MciVideo
# cases need a display and run elsewhere (mci_video.sh).
# Usage: mci_sound.sh SOUND_SERVER_SCRIPT EMULATOR TEST_EXE
set -euo pipefail
server="$1"
emulator="$2"
exe="$3"

# Runs the cases FILTER while the sink is recorded; prints the sound's rough
# frequency, peak and two lengths: from its start to its end, and of the sound alone
# (the quiet inside taken out).
recorded() {
  local filter=$1 out="$OTBOY_SOUND_DIR/sink.raw"
  parec --latency-msec=20 --device="$OTBOY_SOUND_MONITOR" --format=s16le --rate=48000 \
    --channels=1 >"$out" &
  local recorder=$!
  sleep 0.3
  local status=0
  "$emulator" "$exe" --gtest_filter="$filter" >&2 || status=$?
  sleep 0.3
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  [[ $status -eq 0 ]] || return "$status"

  local raw=(-t raw -r 48000 -e signed -b 16 -c 1 "$out")
  local stats trimmed sound
  stats="$(sox "${raw[@]}" -n stat 2>&1)"
  trimmed="$(sox "${raw[@]}" -n silence 1 0.01 2% reverse silence 1 0.01 2% reverse stat 2>&1)"
  sound="$(sox "${raw[@]}" -n silence 1 0.01 2% -1 0.05 2% stat 2>&1)"
  awk '{ print "sink: " $0 }' <<<"$stats" >&2
  value() { awk -F: -v key="$1" '$1 ~ key {gsub(/ /, "", $2); print $2}'; }
  echo "$(value 'Rough +frequency' <<<"$stats") $(value 'Maximum amplitude' <<<"$stats")" \
    "$(value 'Length \\(seconds\\)' <<<"$trimmed") $(value 'Length \\(seconds\\)' <<<"$sound")"
}

# The cases whose names match FILTER, one a line.
cases() {
  "$emulator" "$exe" --gtest_list_tests --gtest_filter="$1" | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1; next }
    { print suite $1 }'
}

check() {
  local name frequency peak length sounding count=0
  # Ten playbacks on top of each other would clip; ten restarts would sound longer.
  while read -r name; do
    read -r frequency peak length sounding < <(recorded "$name") || return 1
    echo "sink: $name: sound of ${length:-?} s, peak ${peak:-?}, about ${frequency:-?} Hz"
    awk -v f="${frequency:-0}" -v p="${peak:-0}" -v l="${length:-0}" 'BEGIN {
      ok = (f > 425 && f < 455) && (p > 0.3 && p < 0.7) && (l > 0.85 && l < 1.4);
      exit ok ? 0 : 1 }' ||
      { echo "mci_sound.sh: $name: the sink did not get the one 440 Hz second" >&2; return 1; }
    count=$((count + 1))
  done < <(cases '*MciSound.*')

  # Resumed: the file's 1.6 s once; started again after the pause: 2.4 s.
  while read -r name; do
    read -r frequency peak length sounding < <(recorded "$name") || return 1
    echo "sink: $name: after PAUSE and PLAY, ${sounding:-?} s of sound over ${length:-?} s"
    awk -v s="${sounding:-0}" 'BEGIN { exit (s > 1.35 && s < 1.95) ? 0 : 1 }' ||
      { echo "mci_sound.sh: $name: PLAY after PAUSE did not go on where it was" >&2; return 1; }
    count=$((count + 1))
  done < <(cases '*MciResume.*')
  # Changed after the readying: the new file's 660 Hz second, or nothing once deleted.
  while read -r name; do
    read -r frequency peak length sounding < <(recorded "$name") || return 1
    echo "sink: $name: sound of ${length:-?} s, peak ${peak:-?}, about ${frequency:-?} Hz"
    awk -v n="$name" -v f="${frequency:-0}" -v p="${peak:-0}" -v l="${length:-0}" 'BEGIN {
      if (n ~ /Deleted/) exit (p < 0.01) ? 0 : 1
      exit ((f > 640 && f < 680) && (p > 0.3 && p < 0.7) && (l > 0.85 && l < 1.4)) ? 0 : 1 }' ||
      { echo "mci_sound.sh: $name: the sink did not get what the path held" >&2; return 1; }
    count=$((count + 1))
  done < <(cases '*MciChanged.*')
  # A case renamed away from the filters would pass unheard.
  [[ $count -ge 8 ]] || { echo "mci_sound.sh: only $count cases recorded" >&2; return 1; }

  "$emulator" "$exe" --gtest_filter='-*MciSound.*:*MciResume.*:*MciChanged.*:*MciVideo*'
}
export -f check recorded cases
export emulator exe
exec bash "$server" bash -c check
