#!/bin/bash
# SPDX-License-Identifier: MIT
# Root's part of a night inside the guest (guest-run.service runs it from the run
# folder): installs the program's .deb with apt, brings up a PPPoE link through
# the system's NetworkManager to an access concentrator in a network namespace
# beside a plain Ethernet link, watches the power-off requests on the system bus,
# lets the user's session arm the program, and plays the case's part (another VT,
# a locked session, NetworkManager stopped). The guest must then power itself
# off, or root does so once the case has seen what it needs.
run=$(dirname "$0")
# shellcheck source=/dev/null
source "$run/case.env"
: "${case:?}" "${options:?}"
mark() { printf '%s=%s\n' "$1" "$(date +%s.%N)" >>"$run/times"; }
die() { echo "SET-UP FAILED: $*"; sync; systemctl poweroff; exit 1; }
wait_for() { # wait_for SECONDS COMMAND...: true once the command succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do ((SECONDS < until)) || return 1; sleep 0.2; done
}
mark root_start
printf 'boot_uptime=%s\n' "$(cut -d' ' -f1 /proc/uptime)" >>"$run/times"

# --- the program, as a user installs it --------------------------------------
cp "$run"/otboy*.deb /tmp/otboy.deb || die "no .deb"
apt-get install -y /tmp/otboy.deb >"$run/apt.log" 2>&1 || die "apt-get install: $(tail -n 3 "$run/apt.log")"
mark installed

# --- the access concentrator in "isp" ---------------------------------------
modprobe -a veth ppp_generic ppp_async pppox pppoe || die modprobe
ip netns add isp || die netns
ip link add veth-cl type veth peer name veth-isp netns isp || die veth
ip link add veth-cl2 type veth peer name veth-isp2 netns isp || die veth2
ip -n isp link set lo up && ip -n isp link set veth-isp up && ip -n isp link set veth-isp2 up &&
  ip -n isp address add 10.77.1.1/24 dev veth-isp2 || die "isp links"
etc=/run/isp-ppp
mkdir -p "$etc"
cp "$run/etc-ppp/"{options,pap-secrets,chap-secrets} "$etc/"
chmod 600 "$etc/pap-secrets" "$etc/chap-secrets"
sed "s|@LOGFILE@|$run/isp-pppd.log|" "$run/etc-ppp/pppoe-server-options.in" >"$etc/pppoe-server-options"
# Ordered before NetworkManager, so that it stops after it: it stands for another machine.
# shellcheck disable=SC2016
systemd-run --unit=isp -p Before=NetworkManager.service -p StandardOutput=file:"$run/pppoe-server.log" \
  -p StandardError=file:"$run/pppoe-server.log" \
  ip netns exec isp sh -c 'mount --bind "$1" /etc/ppp &&
  exec pppoe-server -F -I veth-isp -L 10.77.0.1 -R 10.77.0.10 -N 1' sh "$etc" || die "isp unit"
wait_for 10 pgrep -x pppoe-server || die pppoe-server

wait_for 30 nmcli general status || die "NetworkManager not answering"
nmcli device set veth-cl managed yes && nmcli device set veth-cl2 managed yes || die managed
nmcli connection add type pppoe con-name 'Ночной модем' ifname veth-cl \
  username test password test connection.autoconnect no >/dev/null &&
  nmcli connection add type ethernet con-name 'Офисная сеть' ifname veth-cl2 \
    ipv4.method manual ipv4.addresses 10.77.1.2/24 ipv6.method disabled \
    connection.autoconnect no >/dev/null || die profiles
nmcli -w 60 connection up 'Офисная сеть' >/dev/null || die "ethernet up"
nmcli -w 60 connection up 'Ночной модем' >/dev/null || die "PPPoE up"
mark pppoe_up

# --- who asks for the power-off ----------------------------------------------
# Every power-off request to logind or systemd as it passes, with its sender and
# arguments; the names on the bus with their processes are listed once armed.
stdbuf -oL dbus-monitor --system \
  "type='method_call',interface='org.freedesktop.login1.Manager',member='PowerOff'" \
  "type='method_call',interface='org.freedesktop.systemd1.Manager',member='StartUnit'" \
  "type='method_call',interface='org.freedesktop.systemd1.Manager',member='PowerOff'" \
  "type='signal',interface='org.freedesktop.login1.Session'" \
  "type='error',sender='org.freedesktop.login1'" \
  >"$run/bus-tap.txt" 2>&1 &

# A delay lock of root's: the power-off waits (up to 60 s) until the case has
# seen the morning's window or box; released at once where there is none.
if [[ -n "${delay:-}" ]]; then
  systemd-inhibit --what=shutdown --mode=delay --who="the night's watch" \
    --why="reading the morning" sleep infinity &
  delay_lock=$!
fi

if [[ "$case" == agent ]]; then
  # A second user logs in on tty3 and runs a program that blocks the shutdown (as a
  # disc burner does): a power-off now needs an administrator's password.
  systemctl start getty@tty3.service || die "getty@tty3"
  wait_for 60 sh -c 'systemd-inhibit --list --no-legend | grep -q "^Запись диска"' ||
    die "no shutdown lock of day's: $(cat "$run/day.log" 2>/dev/null)"
  loginctl list-sessions --no-legend
  systemd-inhibit --list --no-pager
fi

: >"$run/session-times"
chmod 666 "$run/session-times"
mark session_go
if [[ "$case" == ssh ]]; then
  ssh -o BatchMode=yes night@localhost "bash $run/session.sh" >>"$run/session.log" 2>&1 &
else
  touch "$run/go"
fi

wait_for 240 grep -q '^armed=' "$run/session-times" || die "never armed"
session=$(loginctl list-sessions --no-legend | awk '$3 == "night" {print $1}' | tail -n 1)
busctl list --no-pager >"$run/bus-names.txt" 2>&1
# The inhibitor locks every half second from now on, each listing stamped.
(while :; do
  printf '@ %s\n' "$(date +%s.%N)"
  systemd-inhibit --list --no-pager --no-legend
  sleep 0.5
done >"$run/inhibitors.txt" 2>&1) &

case "$case" in
  inactive)
    # Another VT to the front, as at a user switch: the session stays local but inactive.
    perl -e 'open(my $t, "+<", "/dev/tty0") or die "tty0: $!";
      ioctl($t, 0x5606, 2) or die "VT_ACTIVATE: $!"; ioctl($t, 0x5607, 2);' || die chvt
    mark vt_switched
    ;;
  locked)
    loginctl lock-session "$session" || die "lock-session"
    mark locked
    ;;
  nm-stopped)
    systemctl stop NetworkManager || die "stop NetworkManager"
    mark nm_stopped
    ;;
esac
loginctl show-session "$session" -p Id -p Seat -p VTNr -p Active -p State -p Remote -p LockedHint

# The time: the program's last action is its shutdown request.
target=$(sed -n 's/^target=//p' "$run/session-times")
minute=$(date -d "today $target" +%s)
until grep -q 'shutdown: ' "$run/trail.log" 2>/dev/null || (($(date +%s) > minute + 60)); do
  sleep 0.2
done
mark tick_done
sleep 2

case "$case" in
  inactive) perl -e 'open(my $t, "+<", "/dev/tty0") or die; ioctl($t, 0x5606, 1); ioctl($t, 0x5607, 1);' ;;
  locked)
    mark unlock
    loginctl unlock-session "$session"
    ;;
esac
# The morning: the session looks at the window and reads the boxes.
touch "$run/morning"
wait_for 60 test -f "$run/morning-done" || echo "the session never finished the morning"
mark morning_done
[[ -n "${delay_lock:-}" ]] && kill "$delay_lock"
# A request of the night that polkit held would be carried out now, in the morning.
sleep 15
# Only where the program's request was refused does the guest get here.
echo "still on"
mark still_on
loginctl list-sessions --no-legend
sync
systemctl poweroff
