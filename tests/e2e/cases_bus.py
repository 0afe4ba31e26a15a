# SPDX-License-Identifier: MIT
"""End-to-end cases. A system bus in trouble: its daemon frozen before OK or after
arming, NetworkManager frozen half-way through a hang-up of many connections, no
bus at all. The window comes back at the time and is drawn while the program
waits, the later actions follow within their bound, and what failed is said."""

import os
import signal
import time

from basics import check, log, wait_for
from cases_night import inhibitors
from cases_sound import differing
from steps import (ALL_MOCKS, DISCONNECTED, FILE_HZ, TONE_HZ, TONE_S, await_run,
                   choose_alarm_file, expect_no_box_before, music_folder, now_text, trail)

# How soon after the restore the trail must tell of the hang-up's and the
# shutdown's failures with the bus frozen (a user waiting would notice more).
FROZEN_BUS_BOUND_S = 15
# How soon after the restore the power-off must be asked for with NetworkManager
# frozen in the middle of a hang-up.
FROZEN_NM_BOUND_S = 10
# How soon after the restore the last action (the second shutdown route) must be
# over with the bus frozen after arming, the alarm and its tone included: the
# program's promise.
FROZEN_AFTER_ARMING_BOUND_S = 10
DIALUPS = 8


def bus_daemon_pid():
    """The private bus daemon of tests/support/system_bus.sh."""
    config = os.path.join(os.environ["OTBOY_SYSTEM_BUS_DIR"], "bus.conf")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                argv = cmdline.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(b"dbus-daemon") and f"--config-file={config}".encode() in argv:
            return int(entry)
    check(False, "no bus daemon found")
    return None


class Frozen:
    """A process stopped with SIGSTOP for as long as the block runs, woken at its end
    also when the case fails (the services could not be stopped otherwise)."""

    def __init__(self, pid, what):
        self.pid, self.what = pid, what

    def __enter__(self):
        os.kill(self.pid, signal.SIGSTOP)
        self.at = time.time()
        log(f"{self.what} frozen")
        return self

    def __exit__(self, *_):
        os.kill(self.pid, signal.SIGCONT)
        log(f"{self.what} woken after {time.time() - self.at:.1f} s")


def add_dialups(s, count):
    connections = [(f"Модем {i + 1}", "pppoe" if i % 2 == 0 else "vpn", f"ppp{i}")
                   for i in range(count)]
    return s.bus.add_connections(connections)


def main_ready(s, alarm):
    """The program with hang-up and shutdown ticked (and the alarm when asked)."""
    main = s.start_program()
    if alarm:
        main = choose_alarm_file(s, main, music_folder(s))
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    return main


def trail_says(s, action, *words):
    return [o for _, a, o in trail(s) if a == action and all(w in o for w in words)]


def failures_told(s):
    """The trail tells that the hang-up and both shutdown routes failed."""
    return (trail_says(s, "hang-up", "failed")
            and trail_says(s, "shutdown", "logind", "not reachable")
            and trail_says(s, "shutdown", "systemd", "not reachable"))


def boxes(s, moment):
    """The boxes shown after `moment`, one after the other as each is closed with
    OK, until no further one comes: their titles. Their texts are the
    unit tests' to check; here each is photographed for a look."""
    shown = []
    while True:
        try:
            new = wait_for("a box", lambda: expect_no_box_before(s, moment)[len(shown):], 3)
        except Exception:
            return shown
        _, window, title = new[0]
        time.sleep(0.5)
        s.app.shot(window, f"box-{len(shown) + 1}")
        s.display.activate(window)
        s.display.key("Return")
        shown.append(title)
        log(f"box {len(shown)}: {title!r}")


def expect_told_in_the_morning(s, moment, hang_up=True):
    """After the tick: a box for the hang-up (when it failed), then one for the shutdown."""
    # The restore is known to have come after the last look that found the window minimised.
    titles = boxes(s, min(moment, getattr(s, "unrestored_at", moment)))
    wanted = (["otboy"] if hang_up else []) + ["otboy"]
    check(titles == wanted, f"boxes after the run: {titles}, wanted {wanted}")
    return titles


def expect_drawn(s, main, before, what):
    during = s.display.pixels(main)
    check(during.shape == before.shape, f"{what}: window size {during.shape}, {before.shape} before")
    share = differing(before, during)
    log(f"{what}: {share:.1%} of the window's pixels differ from before OK")
    check(during.std() > 20 and share < 0.05, f"{what}: the window is not drawn")


def expect_nothing_carried_out_late(s, since):
    """What the program gave up on never reaches the services when the bus wakes."""
    time.sleep(3)
    late = [c for c in s.bus.all_calls() if c[0] >= since]
    check(not late, f"calls reached the mocks after the bus woke up: {late}")


def bus_frozen_before_ok(s):
    """The bus daemon stops before OK and stays stopped through the night: OK
    returns, the window is drawn when brought back, and at the time the alarm
    and the tone sound, the hang-up and both shutdown routes fail within the bound
    and the morning shows why. Nothing reaches the services when the bus wakes."""
    s.bus.add_connections([("Билайн DSL", "pppoe", "dsl0")])
    main = main_ready(s, alarm=True)
    before = s.display.pixels(main)
    with Frozen(bus_daemon_pid(), "the bus daemon") as frozen:
        armed_at, _, text = s.app.arm(main, 35, now_text)
        s.app.expect_armed(main, text)
        wait_for("the window minimised", lambda: s.display.state(main) == "Iconic", 10)
        # Brought back by the user while the hold waits or after: drawn, and minimised again.
        time.sleep(5)
        s.app.restore(main)
        expect_drawn(s, main, before, "brought back after OK")
        s.display.xdotool("windowminimize", "--sync", str(main))
        check(trail_says(s, "keep-awake", "not reachable"),
              f"the failed hold is not on the trail: {trail(s)}")

        def tone_over():
            spans = s.recorder.spans(TONE_HZ, since=armed_at + 1)
            return spans and spans[-1][1] < time.time() - 0.3

        restored = await_run(s, main, armed_at, tone_over, "tone")
        check(s.recorder.spans(FILE_HZ, since=armed_at + 1), "the alarm file did not sound")
        if not failures_told(s):
            expect_drawn(s, main, before, "waiting for the bus after the tone")
        wait_for("the failures told", lambda: failures_told(s), FROZEN_BUS_BOUND_S + s.slack)
        told = time.time() - restored
        log(f"bus frozen before OK: the failures told {told:.2f} s after the restore")
        check(told <= FROZEN_BUS_BOUND_S, f"the failures were told {told:.1f} s after the restore")
        expect_told_in_the_morning(s, restored)
        check(armed_at + 14.5 <= restored <= armed_at + 15 + s.slack,
              f"restored {restored - armed_at:.2f} s after OK, not at the first tick")
        log(f"the bus was frozen for {time.time() - frozen.at:.0f} s")
    expect_nothing_carried_out_late(s, armed_at)
    check(s.app.read_text(main, "Text1") == text, "the time field changed though nothing hung up")
    s.app.quit()


def bus_frozen_after_arming(s):
    """The bus daemon stops after OK (the computer held awake): at the time the
    window comes back, the alarm and its tone sound, and the window is drawn
    while the program waits for the bus; the last action is over within 10 s of
    the restore, and nothing goes out late."""
    s.bus.add_connections([("Билайн DSL", "pppoe", "dsl0")])
    main = main_ready(s, alarm=True)
    before = s.display.pixels(main)
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    wait_for("the lock", lambda: inhibitors(s), 10)
    with Frozen(bus_daemon_pid(), "the bus daemon"):
        fire_at = armed_at + 15
        wait_for("the tick", lambda: s.display.state(main) == "Normal", 15 + s.slack)
        restored = time.time()
        log(f"restored {restored - armed_at:.2f} s after OK")
        wait_for("the tone", lambda: s.recorder.spans(TONE_HZ, since=armed_at + 1), 10)
        time.sleep(TONE_S + 0.3)  # inside the wait for NetworkManager's list
        check(not trail_says(s, "shutdown"), "the shutdown was over already: nothing waited")
        expect_drawn(s, main, before, "while waiting for the bus")
        wait_for("the failures told", lambda: failures_told(s),
                 FROZEN_AFTER_ARMING_BOUND_S + s.slack)
        told = time.time() - restored
        log(f"bus frozen after arming: the last action {told:.2f} s after the restore")
        check(told <= FROZEN_AFTER_ARMING_BOUND_S,
              f"the last action came {told:.1f} s after the restore")
        check(fire_at - 1 <= restored <= fire_at + s.slack, "not restored at the tick")
        expect_told_in_the_morning(s, restored)
    expect_nothing_carried_out_late(s, restored)
    s.app.quit()


def bus_nm_frozen_in_hang_up(s):
    """Eight dial-up and VPN connections; NetworkManager stops at the second one's
    hang-up: the power-off is asked for within the bound, the window drawn
    meanwhile; the connection that went down is said, the others are not."""
    main = main_ready(s, alarm=False)
    paths = add_dialups(s, DIALUPS)
    # The second DeactivateConnection stops the mock before it answers.
    import dbus

    nm = dbus.Interface(s.bus._connection().get_object(s.bus.NM, "/org/freedesktop/NetworkManager"),
                        "org.freedesktop.DBus.Mock")
    nm.AddMethod("org.freedesktop.NetworkManager", "DeactivateConnection", "o", "",
                 "self._otboy_calls = getattr(self, '_otboy_calls', 0) + 1\n"
                 "if self._otboy_calls >= 2:\n"
                 "    import os, signal\n"
                 "    os.kill(os.getpid(), signal.SIGSTOP)\n"
                 "self.deactivate_connection(self, args[0])\n")
    pid = int(s.bus._connection().get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
              .GetConnectionUnixProcessID(s.bus.NM, dbus_interface="org.freedesktop.DBus"))
    before = s.display.pixels(main)
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    try:
        wait_for("the tick", lambda: s.display.state(main) == "Normal", 15 + s.slack)
        restored = time.time()
        wait_for("NetworkManager frozen",
                 lambda: open(f"/proc/{pid}/stat").read().split(") ")[1][0] == "T", 10)
        expect_drawn(s, main, before, "while NetworkManager does not answer")

        def power_off():
            return s.bus.calls("logind", "PowerOff")

        wait_for("the power-off request", power_off, 30 + s.slack)
        asked = power_off()[0][0] - restored
        log(f"NetworkManager frozen in the hang-up of {DIALUPS}: power-off asked for "
            f"{asked:.2f} s after the restore")
        check(asked <= FROZEN_NM_BOUND_S, f"the power-off came {asked:.1f} s after the restore")
        wait_for("the second route", lambda: s.bus.calls("systemd", "StartUnit"), 10)
        lines = trail_says(s, "hang-up")
        refused = [f"connection {i} of {DIALUPS} not hung up: error 711, "
                   "the dial-up service (NetworkManager) is not running"
                   for i in range(2, DIALUPS + 1)]
        check(lines == refused + [f"1 connection down, {DIALUPS - 1} connections not"],
              f"the hang-up's trail: {lines}")
        # Each of the connections left up is named in a line of its own.
        named = [o for _, a, o in trail(s) if a == "dial-up"]
        for i in range(2, DIALUPS + 1):
            check(len([o for o in named if o.startswith(f'"Модем {i}" not hung up: ')]) == 1,
                  f"Модем {i} is not named once: {named}")
        shown = boxes(s, restored)
        check(len(shown) == 1, f"boxes after the run: {shown}, wanted the hang-up's alone")
        check(s.app.read_text(main, "Text1") == text,
              f"the field says {DISCONNECTED!r} though connections are up")
    finally:
        os.kill(pid, signal.SIGCONT)
    del paths
    s.app.quit()


def bus_none_refused_shutdown(s):
    """No system bus at all: in the morning a box says the computer was not shut
    down and why, after the hang-up's box; the trail keeps its lines."""
    main = main_ready(s, alarm=False)
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    restored = await_run(s, main, armed_at, lambda: failures_told(s), "failures told")
    expect_told_in_the_morning(s, restored)
    check(s.display.state(main) == "Normal", "the window went away")
    s.app.quit()


CASES = {
    "bus_frozen_before_ok": (bus_frozen_before_ok, {"bus": ALL_MOCKS, "sound": True}),
    "bus_frozen_after_arming": (bus_frozen_after_arming, {"bus": ALL_MOCKS, "sound": True}),
    "bus_nm_frozen_in_hang_up": (bus_nm_frozen_in_hang_up, {"bus": ALL_MOCKS, "sound": True}),
    "bus_none_refused_shutdown": (bus_none_refused_shutdown, {"bus": ["--no-bus"],
                                                              "sound": False}),
}
