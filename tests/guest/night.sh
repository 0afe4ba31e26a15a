#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One night in a booted Debian guest: a fresh copy-on-write disk over the image,
# qemu under TCG (this kind of machine's KVM hangs a guest), the run folder shared
# by 9p; afterwards the guest's journal read from its disk, the evidence printed
# and judged (on the journal and the bus, not on the program's trail, whose last
# line the power-off may cut).
# Usage: night.sh IMAGE_DIR DEB RUNS_DIR CASE
#   CASE: night | locked | inactive | ssh | agent | nm-stopped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
image=$(cd "${1:?IMAGE_DIR}" && pwd)
deb=${2:?DEB}
runs=${3:?RUNS_DIR}
case=${4:?CASE}
mkdir -p "$runs"
run=$(cd "$runs" && pwd)/$case
rm -rf "$run"
mkdir -p "$run"
chmod 1777 "$run"  # the user's session writes its own files here

case "$case" in
  night) options="alarm hangup shutdown" expect=poweroff delay= ;;
  locked) options="alarm hangup shutdown" expect=poweroff delay=1 ;;
  nm-stopped) options="hangup shutdown" expect=poweroff delay=1 ;;
  inactive | ssh | agent) options="hangup shutdown" expect=refused delay= ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
printf 'case=%s\noptions="%s"\ndelay=%s\n' "$case" "$options" "$delay" >"$run/case.env"
cp "$here/root.sh" "$here/session.sh" "$here/day.sh" "$deb" "$run/"
cp -r "$here/../platform/linux/pppoe/etc-ppp" "$run/etc-ppp"
python3 "$here/alarm_wav.py" "$run/alarm.wav"
qemu-img create -q -f qcow2 -b "$image/root.ext4" -F raw "$run/disk.qcow2" || exit 1

echo "[$case] booting the guest"
start=$(date +%s.%N)
qemu-system-x86_64 -accel tcg -machine q35 -m 1536M -smp 2 \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 quiet guest_run=$run" \
  -drive "file=$run/disk.qcow2,format=qcow2,if=virtio" \
  -virtfs "local,path=$run,mount_tag=run,security_model=passthrough,id=run" \
  -nic none -display none -vga std -serial "file:$run/console.log" -monitor none \
  -no-reboot >"$run/qemu.log" 2>&1 </dev/null &
qemu=$!
deadline=$((SECONDS + ${GUEST_SECONDS:-420}))
shown=""
while kill -0 "$qemu" 2>/dev/null && ((SECONDS < deadline)); do
  for step in installed pppoe_up armed tick_done morning_done still_on; do
    if [[ " $shown " != *" $step "* ]] && grep -q "^$step=" "$run/times" "$run/session-times" 2>/dev/null; then
      shown+=" $step"
      echo "[$case] $step after $((SECONDS)) s"
    fi
  done
  sleep 0.5
done
status=0
if kill -0 "$qemu" 2>/dev/null; then
  echo "[$case] the guest still ran after ${GUEST_SECONDS:-420} s: killed"
  kill -KILL "$qemu"
  status=1
fi
wait "$qemu"
end=$(date +%s.%N)

# The journal from the guest's disk: the overlay made raw (sparse) for debugfs.
qemu-img convert -O raw "$run/disk.qcow2" "$run/disk.raw" &&
  debugfs -R "rdump /var/log/journal $run" "$run/disk.raw" >/dev/null 2>&1 &&
  journalctl -D "$run/journal" -o short-unix --no-pager >"$run/journal.txt" 2>/dev/null
rm -rf "$run/disk.qcow2" "$run/disk.raw" "$run/journal" "$run"/otboy*.deb

declare -A at=([host_start]=$start [host_end]=$end)
for file in "$run/times" "$run/session-times"; do
  [[ -f $file ]] || continue
  while IFS='=' read -r name value; do at[$name]=$value; done <"$file"
done
journal=$run/journal.txt
# logind's own line when it goes ahead with a power-off.
at[poweroff]=$(awk '/systemd-logind.*(System is powering down|The system will power off now)/ {print $1; exit}' "$journal" 2>/dev/null)
[[ -n ${at[target]:-} ]] && at[minute]=$(date -d "today ${at[target]}" +%s)

ok=1
fail() { echo "[$case] FAIL: $*"; ok=0; }
show() { echo "[$case] ---- $1"; sed 's/^/  /' "$2" 2>/dev/null | tail -n "${3:-40}"; }
span() { awk -v a="${at[$1]:-}" -v b="${at[$2]:-}" 'BEGIN { if (a == "" || b == "") print "-"; else printf "%.2f s", b - a }'; }

show "session" "$run/session.log"
show "root" "$run/root.log"
show "trail" "$run/trail.log"
show "boxes" "$run/boxes.txt"
show "journal: logind, polkit, NetworkManager's hang-up, power-off" <(
  grep -E 'systemd-logind|polkitd|connection-deactivate|Powering off|power off|NetworkManager.*(stop|Stop)|otboy' "$journal" 2>/dev/null |
    grep -v -E 'dhcp|ipv6|New seat|Watching system') 60
show "power-off requests on the system bus" <(grep -A2 -E 'member=(PowerOff|StartUnit)' "$run/bus-tap.txt")

(( status == 0 )) || fail "the guest did not end by itself"
grep -q 'SET-UP FAILED' "$run/root.log" && fail "the set-up failed: $(grep 'SET-UP FAILED' "$run/root.log")"
grep -q '^installed=' "$run/times" 2>/dev/null || fail "the .deb did not install with apt"
grep -q '^armed_caption=' "$run/session-times" 2>/dev/null || fail "never armed (no armed caption)"

# The program's own requests: its bus name as listed while armed.
otboy_names=$(awk '$3 == "otboy" {print $1}' "$run/bus-names.txt" 2>/dev/null)
requests=0
for name in $otboy_names; do
  requests=$((requests + $(grep -c "sender=$name .*member=PowerOff" "$run/bus-tap.txt")))
  grep -A1 "sender=$name .*member=PowerOff" "$run/bus-tap.txt" | grep -q 'boolean true' &&
    fail "the program asked logind for a power-off that may ask for a password"
done
((requests == 1)) || fail "the program's PowerOff calls to logind: $requests, not 1"

# The sleep lock: listed with the armed caption while armed, gone after the time. Logind
# gives none to a remote session: the trail must say so.
if [[ $case == ssh ]]; then
  grep -q 'keep-awake: .*refused' "$run/trail.log" || fail "no refused sleep lock in the trail"
elif awk '/^@/ {n++} /Установленно на/ {print n}' "$run/inhibitors.txt" | grep -q .; then
  last_with=$(awk '/^@/ {n++} /Установленно на/ {k = n} END {print k}' "$run/inhibitors.txt")
  listings=$(grep -c '^@' "$run/inhibitors.txt")
  # Where the guest goes off at once, the lock may go with it.
  if [[ $expect == refused || -n $delay ]]; then
    ((listings > last_with)) || fail "the sleep lock was never seen gone after the time"
  fi
else
  fail "no sleep lock of the program's listed while armed"
fi

office='op="connection-deactivate".*name="Офисная сеть"'
grep -q "$office" "$journal" && fail "the Ethernet link was taken down"
if [[ $case == nm-stopped ]]; then
  grep -q '711' "$run/boxes.txt" 2>/dev/null || fail "no box with error 711 after the tick"
elif [[ $case != ssh ]]; then
  hangups=$(grep -c 'op="connection-deactivate".*name="Ночной модем".*uid=1000 result="success"' "$journal")
  ((hangups == 1)) || fail "NetworkManager deactivated the PPPoE link $hangups times, not once"
fi

if [[ " $options " == *" alarm "* ]]; then
  python3 "$here/sink.py" "$run/sink.raw" 440 1000 >"$run/sink.txt" 2>&1
  show "at the null sink (s from the recording's start)" "$run/sink.txt"
  first=$(awk '$1 == "first" {print $2}' "$run/sink.txt")
  [[ -n $first ]] && at[first_sample]=$(awk -v a="${at[recording]:-0}" -v b="$first" 'BEGIN {printf "%.3f", a + b}')
  # The file (440 Hz, 2 s) once from the first sample on, the tone (1000 Hz, 5 s) once after
  # its start; the recording may lose its last second or two to the power-off.
  awk -v first="$first" '
    $1 == 440 { files++; if ($2 > first + 0.1 || $3 - $2 < 1.5) bad = 1; file = $2 }
    $1 == 1000 { tones++; if ($3 - $2 < 3) bad = 1; tone = $2 }
    END { exit !(files == 1 && tones == 1 && !bad && tone > file) }' "$run/sink.txt" ||
    fail "at the sink: not the file once from the first sample, then the tone once after it"
  if [[ -n ${at[first_sample]:-} && -n ${at[minute]:-} ]]; then
    awk -v s="${at[first_sample]}" -v m="${at[minute]}" 'BEGIN {exit !(s >= m && s < m + 20)}' ||
      fail "the file's first sample is not within the armed minute's first 20 s"
  fi
fi

if [[ $expect == poweroff ]]; then
  [[ -n ${at[poweroff]} ]] || fail "logind never powered off"
  grep -q 'reboot: Power down' "$run/console.log" || fail "no power-down on the console"
  grep -q '^still_on=' "$run/times" 2>/dev/null && fail "the guest was still on after the morning"
  if [[ -n ${at[poweroff]} && -n ${at[minute]:-} ]]; then
    limit=$((${delay:-0} ? 90 : 30))
    awk -v p="${at[poweroff]}" -v m="${at[minute]}" -v l="$limit" 'BEGIN {exit !(p >= m && p < m + l)}' ||
      fail "logind's power-off is not within $limit s of the armed minute"
  fi
else
  grep -q '^still_on=' "$run/times" 2>/dev/null || fail "the guest went off: the request should be refused"
  if [[ -n ${at[poweroff]} && -n ${at[still_on]:-} ]]; then
    awk -v p="${at[poweroff]}" -v s="${at[still_on]}" 'BEGIN {exit !(p < s)}' &&
      fail "logind powered off before root's own power-off"
  fi
  grep -q 'Interactive authentication required' "$run/trail.log" ||
    fail "the trail does not give logind's reason"
  # Logind's own words, from its error reply to the program's PowerOff on the bus.
  reason=""
  for name in $otboy_names; do
    serial=$(sed -n "s/.*sender=$name .*serial=\([0-9]*\) .*member=PowerOff$/\1/p" "$run/bus-tap.txt" | head -n 1)
    [[ -n $serial ]] && reason=$(grep -A1 "^error .*destination=$name .*reply_serial=$serial\$" "$run/bus-tap.txt" |
      sed -n 's/^ *string "\(.*\)"$/\1/p' | head -n 1)
  done
  echo "[$case] logind's reason: ${reason:-none seen on the bus}"
  [[ -n $reason ]] && grep -qF "${reason%.}" "$run/boxes.txt" 2>/dev/null ||
    fail "the morning's box does not give logind's reason"
  grep -qiE 'администратор|парол' "$run/boxes.txt" 2>/dev/null ||
    fail "the morning's box does not say that an administrator's password was asked for"
  if [[ $case == agent ]]; then
    # The agent runs its helper to ask for a password.
    grep -E 'polkit-agent-helper|successfully authenticated|FAILED to authenticate' "$journal" &&
      fail "polkit asked for a password in the program's session"
    grep -qiE 'authenticat|аутентиф|polkit' "$run/windows.txt" &&
      fail "a password dialog showed: $(paste -sd'|' "$run/windows.txt")"
  fi
fi

if [[ $case == locked ]]; then
  # Under openbox nothing refuses the restore while locked: the window may be back
  # before the unlock; it must be there by 2 s after it.
  if [[ -n ${at[window_back]:-} && -n ${at[unlock]:-} ]]; then
    awk -v w="${at[window_back]}" -v u="${at[unlock]}" 'BEGIN {exit !(w <= u + 2)}' ||
      fail "the window came $(span unlock window_back) after the unlock, not within 2 s"
  else
    fail "the window was never seen again after the lock"
  fi
  grep -q 'member=Lock$' "$run/bus-tap.txt" || fail "logind sent no Lock"
  grep -q 'member=Unlock$' "$run/bus-tap.txt" || fail "logind sent no Unlock"
fi

off="minute to logind's power-off $(span minute poweroff)"
[[ $expect == refused ]] && off="still on after the morning"
echo "[$case] figures: boot to the night's set-up ${at[boot_uptime]:-?} s (guest uptime);" \
  "$off; minute to the sink's first sample" \
  "$(span minute first_sample); unlock to window $(span unlock window_back); whole run $(span host_start host_end)"
((ok)) && echo "[$case] PASS" || exit 1
