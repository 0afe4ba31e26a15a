# SPDX-License-Identifier: MIT
"""End-to-end cases. The armed night on a desktop: keep-awake lock, a live window during the tone, honest status, the trail."""

import math
import re
import time

from steps import (trail, ALL_MOCKS, DISCONNECTED, FILE_HZ, add_network, await_run, check_run,
                   choose_alarm_file, copi, expect_no_box, expect_no_box_before,
                   main_after_run, music_folder, now_text, open_media_by_alarm_option,
                   requests_sent)
from basics import check, log, wait_for
from display import ARMED_CAPTION

LOGIND = "org.freedesktop.login1"
# The actions of the alarm run and the services this program's wiring reports on.
OURS = ("alarm", "tone", "hang-up", "status", "shutdown", "dial-up", "keep-awake")


def inhibitors(s):
    """The inhibitor locks logind lists: [(what, who, why, mode)]."""
    import dbus

    manager = dbus.Interface(s.bus._connection().get_object(LOGIND, "/org/freedesktop/login1"),
                             "org.freedesktop.login1.Manager")
    return [(str(what), str(who), str(why), str(mode))
            for what, who, why, mode, _, _ in manager.ListInhibitors()]


def expect_locks(s, wanted, what):
    """logind lists exactly `wanted` (it notices a closed lock a moment later)."""
    try:
        wait_for(what, lambda: inhibitors(s) == wanted, 5)
    except Exception:
        check(False, f"{what}: logind lists {inhibitors(s)}, wanted {wanted}")
    log(f"{what}: {wanted}")


def lock(caption):
    return ("sleep:idle", "Отбой", caption, "block")




def ours(lines):
    return [(action, outcome) for _, action, outcome in lines if action in OURS]


def night_typical(s):
    """A typical night: the computer is held awake from OK to the time, by one lock
    however often OK is pressed; the trail tells each action and nothing else."""
    folder = music_folder(s, seconds=3)
    ethernet, dialups = add_network(s)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    expect_locks(s, [], "before OK")

    # Armed first for a time far off, then again for this minute.
    later = time.strftime("%H:%M", time.localtime(time.time() + 3 * 3600))
    s.app.set_text(main, "Text1", later)
    first_at = time.time()
    s.app.click(main, "Command2")
    s.app.expect_armed(main, later)
    expect_locks(s, [lock(f"{ARMED_CAPTION} {later}")], "armed")
    s.app.restore(main)
    armed_at, _, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)
    expect_locks(s, [lock(f"{ARMED_CAPTION} {text}")], "armed again")
    check(not trail(s), f"trail lines before the time: {trail(s)}")

    # Arming again leaves the timer running: its ticks keep the first OK's pace.
    fire_at = first_at + 15 * (math.ceil((armed_at - first_at) / 15) - 1)
    restored = await_run(s, main, fire_at, requests_sent(s, dialups), "hang-up and shutdown")
    check_run(s, fire_at, restored, file_hz=FILE_HZ, dialups=dialups, ethernet=ethernet)
    expect_locks(s, [], "after the run")
    main_after_run(s, main, text)

    lines = trail(s)
    check(all(minute == text for minute, _, _ in lines), f"trail times: {lines}")
    wanted = [("alarm", f'play "{folder}/Будильник.wav"'),
              ("alarm", "the file sounds"),
              ("tone", "1000 Hz for 5000 ms"),
              ("hang-up", "2 connections down"),
              ("status", f'"{DISCONNECTED}"'),
              ("shutdown", "logind accepted the power-off"),
              ("shutdown", "systemd accepted the power-off (poweroff.target)")]
    check(ours(lines) == wanted, f"the trail of the night:\n{lines}")
    expect_no_box(s)
    s.app.quit()


def night_no_services(s):
    """No system bus and no sound server: every action fails and says why on the
    trail; the field keeps the time and one box tells of the hang-up, after the
    shutdown requests."""
    folder = music_folder(s)
    main = s.start_program()
    main = pick_without_sound(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    check(not ours(trail(s)), f"trail lines before OK: {trail(s)}")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)

    def run_over():
        return any(action == "shutdown" and "systemd" in outcome
                   for _, action, outcome in trail(s))

    await_run(s, main, armed_at, run_over, "the shutdown requests")
    last = time.time()
    boxes = boxes_after(s, last - 1.0)
    # The hang-up's, then the refused shutdown's, each shown when the one before is closed.
    check(len(boxes) == 2, f"{len(boxes)} boxes after the shutdown requests, wanted two")
    main_after_run(s, main, text, hung_up=False)
    expect_no_box_before(s, last - 1.0)

    lines = ours(trail(s))
    log("trail:\n" + "\n".join(f"  {a}: {o}" for a, o in lines))
    patterns = [
        ("keep-awake", r"logind not reachable: org\.freedesktop\.DBus\.Error\.\w+: .+"),
        ("alarm", re.escape(f'play "{folder}/Будильник.wav"') + r"(: refused)?"),
        ("tone", r"1000 Hz 5000 ms: .+"),
        ("tone", r"1000 Hz for 5000 ms: not played"),
        ("dial-up", r"NetworkManager not reachable: org\.freedesktop\.DBus\.Error\.\w+: .+"),
        ("hang-up", r"failed: error 711, the dial-up service \(NetworkManager\) is not running"),
        ("status", re.escape(f'kept "{text}", the hang-up failed')),
        ("shutdown", r"logind not reachable: org\.freedesktop\.DBus\.Error\.\w+: .+"),
        ("shutdown", r"systemd not reachable: org\.freedesktop\.DBus\.Error\.\w+: .+"),
    ]
    # A play the media service took gets a second alarm line, before or after the
    # tone's: the file did not sound.
    second = [o for a, o in lines if a == "alarm" and o.startswith("the file ")]
    lines = [(a, o) for a, o in lines if not (a == "alarm" and o.startswith("the file "))]
    taken = not any(a == "alarm" and o.endswith(": refused") for a, o in lines)
    check(len(second) == int(taken) and all(o.startswith("the file did not sound: ") for o in second),
          f"the alarm's second line: {second}")
    # The media service learns of its failure on a thread of its own: its line
    # may come before or after the tone's.
    # Made ready before its time, it failed then too, and says so first.
    media = [o for _, a, o in trail(s) if a == "media"]
    played = [o for o in media if o.startswith("play ")]
    readied = [o for o in media if o.startswith("prepare ")]
    check(played and all(re.fullmatch(re.escape(f'play "{folder}/Будильник.wav": ') + r".+", o)
                         for o in played),
          f"no media line says why the alarm file was not heard: {media}")
    check(len(readied) <= 1 and all(re.fullmatch(
        re.escape(f'prepare "{folder}/Будильник.wav": ') + r".+; the alarm's play starts it as it "
        r"would have", o) for o in readied) and len(played) + len(readied) == len(media),
        f"media lines: {media}")
    check(len(lines) == len(patterns)
          and all(a == pa and re.fullmatch(po, o) for (a, o), (pa, po) in zip(lines, patterns)),
          f"the trail of a night without services:\n{lines}")
    s.app.quit()


def boxes_after(s, moment):
    """The boxes shown after `moment`, each photographed and closed with OK."""
    shown = []
    while True:
        time.sleep(1.0)  # a box would follow at once; watch a moment longer
        new = expect_no_box_before(s, moment)[len(shown):]
        if not new:
            return shown
        for _, window, title in new:
            s.app.shot(window, f"box-after-the-run-{len(shown) + 1}")
            s.display.activate(window)
            s.display.key("Return")
            log(f"after the shutdown requests, box {title!r}")
        shown += new


def pick_without_sound(s, main, folder):
    """"Будильник", the file, COPI: with no sound server there is nothing to hear."""
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, "Будильник.wav")
    main = copi(s, media)
    s.app.expect_ticks(main, False, False, True, "after COPI")
    return main


CASES = {
    "night_typical": (night_typical, {"bus": ALL_MOCKS, "sound": True}),
    "night_no_services": (night_no_services, {"bus": ["--no-bus"], "sound": False}),
}
