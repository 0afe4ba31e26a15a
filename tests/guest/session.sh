#!/bin/bash
# SPDX-License-Identifier: MIT
# The user's part of a night, in their own session (the autologin on tty1, or ssh):
# the session's PipeWire with a null sink recorded, a display with openbox, the
# program started from its desktop entry, the alarm file handed over through the
# media window, the time typed, the options ticked and OK pressed with xdotool;
# in the morning, the window watched and every message box read (Ctrl+C).
run=$(dirname "$0")
# shellcheck source=/dev/null
source "$run/case.env"
: "${case:?}" "${options:?}"
# A picture of the screen at a step, for the case's log (made a PNG on the host).
shot() { xwd -root -silent >"$run/shot-$1.xwd" 2>/dev/null; }
mark() { printf '%s=%s\n' "$1" "$(date +%s.%N)" >>"$run/session-times"; }
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do ((SECONDS < until)) || return 1; sleep 0.2; done
}
export LANG=C.UTF-8 DISPLAY=:220
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
main_caption='^Exit   Internet>Windows$'
echo "session $XDG_SESSION_ID, XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
loginctl show-session "$XDG_SESSION_ID" -p Seat -p Type -p Class -p Active -p Remote

# The session's own sound server, started by systemd --user on its sockets.
if [[ " $options " == *" alarm "* ]]; then
  wait_for 60 pactl info || { echo "no pipewire-pulse"; exit 1; }
  pactl info | grep -E 'Server Name|Default Sink'
  pactl load-module module-null-sink sink_name=night rate=48000 channels=1 >/dev/null
  pactl set-default-sink night
  mark recording
  parec -d night.monitor --latency-msec=20 --raw --format=s16le --rate=48000 --channels=1 >"$run/sink.raw" &
fi

Xvfb :220 -screen 0 1024x768x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
wait_for 60 xdpyinfo || { echo "no display"; exit 1; }
openbox --sm-disable >"$run/openbox.log" 2>&1 &
wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || echo "no openbox?"
if [[ "$case" == agent ]]; then
  lxpolkit >"$run/lxpolkit.log" 2>&1 &
  sleep 2
  pgrep -u "$USER" -x lxpolkit >/dev/null && echo "polkit agent lxpolkit running"
fi
mark display_ready

# As a launcher does: the desktop entry's Exec, in the home folder.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/otboy.desktop)
cp "$run/alarm.wav" "$HOME/Будильник.wav"
cd "$HOME" || exit 1
sh -c "exec $exec_line" 2>"$run/trail.log" &
program=$!
wait_for 60 xdotool search --onlyvisible --name "$main_caption" || { echo "no window"; exit 1; }
main=$(xdotool search --onlyvisible --name "$main_caption" | head -n 1)
mark window_shown
sleep 1

if [[ " $options " == *" alarm "* ]]; then
  # «Будильник» opens «Avi \ MP3» on the home folder: its one file, then COPI.
  xdotool mousemove --window "$main" 188 112 click 1
  wait_for 20 xdotool search --onlyvisible --name '^Avi \\ MP3$' || { echo "no media window"; exit 1; }
  media=$(xdotool search --onlyvisible --name '^Avi \\ MP3$' | head -n 1)
  sleep 3
  xdotool windowactivate --sync "$media"
  shot 1-media
  # As in the list's own manners: a click focuses it, Home highlights the first
  # entry, a click on that entry chooses it.
  xdotool mousemove --window "$media" 200 16 click 1
  sleep 1
  xdotool key Home
  sleep 1
  xdotool mousemove --window "$media" 200 16 click 1
  sleep 2
  shot 2-file
  xdotool mousemove --window "$media" 232 132 click 1
  sleep 2
  shot 3-copi
  wait_for 20 xdotool search --onlyvisible --name "$main_caption" || { echo "no main window after COPI"; exit 1; }
  main=$(xdotool search --onlyvisible --name "$main_caption" | head -n 1)
  sleep 1
fi

# At least 4 s of this minute for the typing, so that the next minute is ahead.
while (($(date +%S | sed 's/^0//') > 54)); do sleep 1; done
target=$(date -d '+1 minute' +%H:%M)
xdotool windowactivate --sync "$main"
# Each control clicked where the window shows it: «Время», then the options.
xdotool mousemove --window "$main" 68 26 click 1
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 50 "$target"
[[ " $options " == *" hangup "* ]] && xdotool mousemove --window "$main" 200 32 click 1
[[ " $options " == *" shutdown "* ]] && xdotool mousemove --window "$main" 204 72 click 1
sleep 0.5
shot 4-set
printf 'target=%s\n' "$target" >>"$run/session-times"
xdotool key --clearmodifiers alt+o
mark armed
sleep 1
shot 5-armed
wait_for 10 xdotool search --name "^Установленно на $target\$" && mark armed_caption
echo "armed for $target"

# The morning. With the session locked, the window must come as soon as it is
# unlocked: watched from now on, every tenth of a second.
if [[ "$case" == locked ]]; then
  wait_for 20 sh -c '! xdotool search --onlyvisible --name "^Установленно на" | grep -q .' ||
    echo "the window did not minimise at OK"
  until xdotool search --onlyvisible --name "^Установленно на $target\$" >/dev/null 2>&1; do
    sleep 0.1
  done
  mark window_back
  echo "window on screen again"
fi
while [[ ! -f $run/morning ]]; do sleep 0.5; done
shot 6-morning
# Every box the program shows (titled with the program's name), one after the other, its text copied as Qt's boxes allow.
boxes=0
for _ in 1 2 3 4; do
  box=""
  for _ in $(seq 50); do
    box=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | while read -r w; do
      name=$(xdotool getwindowname "$w" 2>/dev/null)
      [[ "$name" == otboy ]] && echo "$w"
    done | head -n 1)
    [[ -n "$box" ]] && break
    sleep 0.2
  done
  [[ -n "$box" ]] || break
  boxes=$((boxes + 1))
  sleep 0.5
  xdotool windowactivate --sync "$box"
  # Qt's boxes copy their text with Ctrl+C only on Windows: the text is selected
  # with the pointer, from its first line down to the buttons, and copied.
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove --window "$box" 62 12 mousedown 1 \
    mousemove --window "$box" $((WIDTH - 5)) $((HEIGHT - 45)) mouseup 1
  sleep 0.3
  xdotool key --clearmodifiers ctrl+c
  text=""
  for _ in $(seq 20); do
    text=$(xclip -o -selection clipboard -t UTF8_STRING 2>>"$run/xclip.log")
    [[ -n "$text" ]] && break
    sleep 0.2
  done
  printf -- '--- box %s: %s\n%s\n' "$boxes" "$(xdotool getwindowname "$box")" "$text" >>"$run/boxes.txt"
  xdotool key Return
  sleep 1
done
echo "$boxes boxes read"
xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sort -u >"$run/windows.txt"
touch "$run/morning-done"
wait "$program"
