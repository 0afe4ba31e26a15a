#!/bin/bash
# SPDX-License-Identifier: MIT
# First process of the user-mode guest that carries the PPPoE hang-up test.
#
# The guest sees the host's root read-only. The host's work folder, named on the
# kernel command line as otboy_work=..., is mounted writable at the same path:
# guest.env there says what to run, and everything the guest finds goes back
# there (times, checks, logs, guest-status). Every process started here lives
# inside the guest, so powering off ends them all.
#
# Inside: an "isp" namespace with pppoe-server, a "client" namespace with
# NetworkManager, joined by two veth pairs (PPPoE on one, plain ethernet on the
# other), and a private bus standing in for the system bus.
#
# shellcheck disable=SC2317 # most functions run only through step, check and wait_for

export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8
export HOME=/run/home
export TMPDIR=/run/tmp

work=${otboy_work:-}
if [[ -z "$work" ]]; then
  echo "guest: no otboy_work= on the kernel command line" >/dev/console
  poweroff -f
fi

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs -o mode=755 tmpfs /run
mount -t tmpfs -o mode=755 tmpfs /var/lib/NetworkManager
mkdir -p /run/lock /run/home /run/tmp
if ! mount -t hostfs -o "$work" none "$work"; then
  echo "guest: cannot mount the work folder $work" >/dev/console
  poweroff -f
fi
exec >>"$work/guest.log" 2>&1

# shellcheck source=/dev/null
source "$work/guest.env"
: "${here:?this folder}" "${probe:?the test program}" "${watchdog_seconds:?}"

# Whatever hangs, the guest still powers off and the host gets its findings.
(
  sleep "$watchdog_seconds"
  echo "watchdog: still running after $watchdog_seconds s, powering off"
  echo "FAIL the guest's run ends within $watchdog_seconds s" >>"$work/checks"
  sync
  poweroff -f
) &

pppoe_name='Ночной модем'
ethernet_name='Офисная сеть'
bus_socket=/run/otboy/system_bus
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus_socket"

failures=0
pass() { printf 'PASS %s\n' "$*" >>"$work/checks"; }
fail() {
  printf 'FAIL %s\n' "$*" >>"$work/checks"
  failures=$((failures + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
mark() { printf '%s=%s\n' "$1" "$(date +%s.%N)" >>"$work/times"; }
log() { printf '\n== %s [%s]\n' "$*" "$(date +%T.%N)"; }

# wait_until DEADLINE COMMAND...: true as soon as the command succeeds, false
# once the shell's SECONDS pass DEADLINE.
wait_until() {
  local deadline=$1
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# wait_for SECONDS COMMAND...
wait_for() {
  local seconds=$1
  shift
  wait_until $((SECONDS + seconds)) "$@"
}
# not COMMAND...: inverts a command's result for wait_for and check.
not() { ! "$@"; }

finish() {
  log "finish: $failures failure(s)"
  local pid
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait_for 10 not any_alive
  printf '%s\n' "$failures" >"$work/guest-status"
  sync
  poweroff -f
  exit 1
}
started=()
any_alive() {
  local pid
  for pid in "${started[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
# step WHAT COMMAND...: a set-up step the checks depend on; its failure ends the run.
step() {
  local what=$1
  shift
  log "$what"
  if "$@"; then return 0; fi
  fail "set-up: $what"
  finish
}

mark guest_init

# --- kernel modules: the UML kernel's own tree, under a root of our own -------
load_modules() {
  local version
  version=$(uname -r)
  mkdir -p /run/modroot/lib/modules
  ln -s "/usr/lib/uml/modules/$version" "/run/modroot/lib/modules/$version"
  modprobe -d /run/modroot -a ipv6 veth ppp_generic ppp_async pppox pppoe && test -c /dev/ppp
}
step "kernel modules" load_modules

# --- two namespaces and two cables between them --------------------------------
make_network() {
  ip link set lo up &&
    ip netns add isp && ip netns add client &&
    ip link add veth-isp netns isp type veth peer name veth-cl netns client &&
    ip link add veth-isp2 netns isp type veth peer name veth-cl2 netns client &&
    ip -n isp link set lo up && ip -n client link set lo up &&
    ip -n isp link set veth-isp up && ip -n isp link set veth-isp2 up &&
    ip -n isp address add 10.77.1.1/24 dev veth-isp2
}
step "namespaces isp and client" make_network

# --- the private bus ------------------------------------------------------------
start_bus() {
  mkdir -p "${bus_socket%/*}"
  dbus-daemon --session --address="$DBUS_SYSTEM_BUS_ADDRESS" --nofork --nopidfile \
    >"$work/dbus.log" 2>&1 &
  started+=($!)
  wait_for 20 dbus-send --system --dest=org.freedesktop.DBus --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.GetId
}
step "private bus" start_bus

# --- the access concentrator, with its own /etc/ppp ------------------------------
start_isp() {
  local etc=/run/isp-ppp
  mkdir -p "$etc"
  cp "$here/etc-ppp/options" "$here/etc-ppp/pap-secrets" "$here/etc-ppp/chap-secrets" "$etc/"
  chmod 600 "$etc/pap-secrets" "$etc/chap-secrets"
  sed "s|@LOGFILE@|$work/isp-pppd.log|" "$here/etc-ppp/pppoe-server-options.in" \
    >"$etc/pppoe-server-options"
  : >"$work/isp-pppd.log"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  ip netns exec isp sh -c 'mount --bind "$1" /etc/ppp &&
    exec pppoe-server -F -I veth-isp -L 10.77.0.1 -R 10.77.0.10 -N 1' sh "$etc" \
    >"$work/pppoe-server.log" 2>&1 &
  started+=($!)
  wait_for 10 pgrep -x pppoe-server
}
step "pppoe-server in isp" start_isp

# --- NetworkManager in the client namespace --------------------------------------
start_network_manager() {
  local nm=/run/nm
  mkdir -p "$nm/profiles" "$nm/empty"
  chmod 700 "$nm/profiles"
  sed "s|@KEYFILE_DIR@|$nm/profiles|" "$here/NetworkManager.conf.in" >"$nm/NetworkManager.conf"
  # A read-only /sys tells NetworkManager there is no udev to wait for.
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  ip netns exec client sh -c 'mount -o remount,ro /sys && exec NetworkManager --debug \
    --config="$1/NetworkManager.conf" --config-dir="$1/empty" --system-config-dir="$1/empty" \
    --state-file="$1/NetworkManager.state" --pid-file="$1/NetworkManager.pid"' sh "$nm" \
    >"$work/NetworkManager.log" 2>&1 &
  started+=($!)
  wait_for 30 nm_sees_devices
}
nm_sees_devices() {
  local devices
  devices=$(nmcli -t -f DEVICE,STATE device) || return 1
  grep -qx 'veth-cl:disconnected' <<<"$devices" && grep -qx 'veth-cl2:disconnected' <<<"$devices"
}
step "NetworkManager in client" start_network_manager
mark network_manager_ready

add_profiles() {
  nmcli connection add type pppoe con-name "$pppoe_name" ifname veth-cl \
    username test password test connection.autoconnect no &&
    nmcli connection add type ethernet con-name "$ethernet_name" ifname veth-cl2 \
      ipv4.method manual ipv4.addresses 10.77.1.2/24 ipv6.method disabled \
      connection.autoconnect no
}
step "profiles" add_profiles
step "ethernet up" nmcli -w 60 connection up "$ethernet_name"
mark pppoe_up_start
step "PPPoE up" nmcli -w 60 connection up "$pppoe_name"
mark pppoe_up_done

# --- what the hang-up will meet ---------------------------------------------------
active_of_type() { nmcli -t -f NAME,TYPE connection show --active | grep -qx "$1:$2"; }
has_link() { ip -n "$1" link show "$2"; }
log "before the hang-up"
nmcli -f NAME,TYPE,DEVICE,STATE connection show --active
ip -n client address show
step "PPPoE active in NetworkManager" active_of_type "$pppoe_name" pppoe
step "ethernet active in NetworkManager" active_of_type "$ethernet_name" 802-3-ethernet
step "ppp0 up in client" has_link client ppp0
step "ppp0 up in isp" wait_for 10 has_link isp ppp0

# --- the hang-up ----------------------------------------------------------------
log "test program"
# The hang-up only asks; the closing that follows gets this long in all.
closed_by=$((SECONDS + 30))
mark hang_up_start
if "$probe" "$work/probe-results" "$pppoe_name"; then pass "test program"; else fail "test program (exit $?)"; fi
mark probe_done
wait_until "$closed_by" not has_link client ppp0 && mark ppp0_gone_client
wait_until "$closed_by" not has_link isp ppp0 && mark ppp0_gone_isp

log "after the hang-up"
nmcli -f NAME,TYPE,DEVICE,STATE connection show --active
check "ppp0 gone in client" not has_link client ppp0
check "ppp0 gone in isp" not has_link isp ppp0
check "no active PPPoE connection in NetworkManager" \
  wait_until "$closed_by" not active_of_type "$pppoe_name" pppoe
check "ethernet still active in NetworkManager" active_of_type "$ethernet_name" 802-3-ethernet
check "access concentrator logged the peer's hang-up" \
  wait_until "$closed_by" grep -q 'LCP terminated by peer' "$work/isp-pppd.log"

finish
