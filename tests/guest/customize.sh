#!/bin/sh
# SPDX-License-Identifier: MIT
# mmdebstrap's customize hook for the guest's root ($1): boots from /dev/vda with
# systemd, logs the user "night" in on tty1 (the active session of seat0), lets
# root in the guest reach that user by ssh on the loopback (a remote session),
# and runs the host's scripts from the run folder shared by 9p.
set -eu
root=$1

echo guest >"$root/etc/hostname"
printf '127.0.0.1 localhost\n127.0.1.1 guest\n' >"$root/etc/hosts"
printf '/dev/vda / ext4 defaults,noatime 0 1\n' >"$root/etc/fstab"
: >"$root/etc/machine-id"

# The program's user, and a second user who may log in beside them.
chroot "$root" useradd -m -s /bin/bash -G audio,video night
chroot "$root" useradd -m -s /bin/bash day
# Root has a password nobody here knows, as on a machine whose administrator is
# away: a polkit agent asking for it waits for ever (blank, it would pass unasked).
echo "root:$(head -c 18 /dev/urandom | base64)" | chroot "$root" chpasswd

mkdir -p "$root/root/.ssh" "$root/home/night/.ssh"
ssh-keygen -q -t ed25519 -N '' -f "$root/root/.ssh/id_ed25519"
cp "$root/root/.ssh/id_ed25519.pub" "$root/home/night/.ssh/authorized_keys"
chroot "$root" chown -R night:night /home/night/.ssh
printf 'Host localhost\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n' \
  >"$root/root/.ssh/config"

# Autologin: "night" on tty1 at boot; "day" on tty3 when a case starts that getty
# (tty2 stays a plain login prompt, where a switched-away session goes).
for tty in tty1:night tty3:day; do
  mkdir -p "$root/etc/systemd/system/getty@${tty%%:*}.service.d"
  printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin %s --noclear %%I linux\n' \
    "${tty#*:}" >"$root/etc/systemd/system/getty@${tty%%:*}.service.d/autologin.conf"
done

# The login shell on tty1 runs the run folder's session script once root has set
# the night up (guest_run= on the kernel command line names the folder).
cat >>"$root/home/night/.profile" <<'PROFILE'

if [ -n "$XDG_SESSION_ID" ] && [ "$(tty)" = /dev/tty1 ] && grep -q guest_run= /proc/cmdline; then
  run=$(sed -n 's/.*guest_run=\([^ ]*\).*/\1/p' /proc/cmdline)
  while [ ! -f "$run/go" ]; do sleep 0.5; done
  exec /bin/bash "$run/session.sh" >>"$run/session.log" 2>&1
fi
PROFILE

# The second user's login shell on tty3 runs the run folder's day.sh: their own
# programs, which may hold the shutdown up.
cat >>"$root/home/day/.profile" <<'PROFILE'

if [ -n "$XDG_SESSION_ID" ] && [ "$(tty)" = /dev/tty3 ] && grep -q guest_run= /proc/cmdline; then
  run=$(sed -n 's/.*guest_run=\([^ ]*\).*/\1/p' /proc/cmdline)
  [ -f "$run/day.sh" ] && exec /bin/bash "$run/day.sh" >>"$run/day.log" 2>&1
fi
PROFILE

# A shutdown that waits for the cases' delay lock up to 60 s (logind's default is 5 s).
mkdir -p "$root/etc/systemd/logind.conf.d"
printf '[Login]\nInhibitDelayMaxSec=60\n' >"$root/etc/systemd/logind.conf.d/delay.conf"

for unit in apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer fstrim.timer \
  man-db.timer systemd-timesyncd.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
mkdir -p "$root/var/log/journal"

cat >"$root/usr/local/sbin/guest-run" <<'RUN'
#!/bin/sh
run=$(sed -n 's/.*guest_run=\([^ ]*\).*/\1/p' /proc/cmdline)
[ -n "$run" ] || exit 0
mkdir -p "$run"
modprobe 9pnet_virtio
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 run "$run" || exit 1
exec /bin/bash "$run/root.sh" >>"$run/root.log" 2>&1
RUN
chmod 755 "$root/usr/local/sbin/guest-run"
cat >"$root/etc/systemd/system/guest-run.service" <<'UNIT'
[Unit]
Description=The night's set-up and watch, from the host's run folder
ConditionKernelCommandLine=guest_run
After=multi-user.target

[Service]
Type=simple
ExecStart=/usr/local/sbin/guest-run

[Install]
WantedBy=multi-user.target
UNIT
ln -s /etc/systemd/system/guest-run.service \
  "$root/etc/systemd/system/multi-user.target.wants/guest-run.service"
