# SPDX-License-Identifier: MIT
"""End-to-end cases. The morning after a locked screen: the restore the desktop
refused while locked is shown once the user unlocks, every action run once."""

import time

from basics import CaseFailure, check, log, wait_for
from steps import (ALL_MOCKS, TONE_S, add_network, choose_alarm_file, main_after_run,
                   music_folder, now_text, requests_sent)

SESSION = "c1"  # the program's session in the logind mock (XDG_SESSION_ID)
UNLOCK_TO_SHOWN_S = 2.0


def logind_session(s):
    """The session object of the logind mock that the program runs in."""
    import dbus

    bus = s.bus._connection()
    mock = dbus.Interface(bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1"),
                          "org.freedesktop.DBus.Mock")
    path = mock.AddSession(SESSION, "seat0", dbus.UInt32(1000), "user", True)
    return dbus.Interface(bus.get_object("org.freedesktop.login1", path),
                          "org.freedesktop.login1.Session")


def lock(s, session):
    if s.display.desktop == "gnome":
        s.display.lock_screen()
    else:
        # No screen locker here: logind says the session is locked, as a locker makes it say.
        session.SetLockedHint(True)
        session.Lock()
    log("the screen locked")


def unlock(s, session):
    if s.display.desktop == "gnome":
        s.display.unlock_screen()
    else:
        session.Unlock()
        session.SetLockedHint(False)
    unlocked = time.time()
    log("the screen unlocked")
    return unlocked


def morning_locked(s):
    """Armed with every option, the screen locked before the time: the alarm and
    each request go out once at the time; the main window, refused by the locked
    desktop, is on screen within 2 s of unlocking, in the normal state, saying
    what the night left."""
    folder = music_folder(s, seconds=3)
    _, dialups = add_network(s)
    session = None
    if s.display.desktop != "gnome":
        session = logind_session(s)
        s.extra_env["XDG_SESSION_ID"] = SESSION
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, minute, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)
    lock(s, session)

    def run_over():
        s.program.ensure_alive()
        if session is not None and s.display.state(main) == "Normal":
            # What a locked desktop does with the restore: the window stays out of sight.
            s.display.xdotool("windowminimize", str(main))
        return requests_sent(s, dialups)()

    wait_for("the hang-up and the shutdown requests", run_over, 15 + TONE_S + 10 + s.slack,
             interval=0.05)
    ran_at = time.time()
    log(f"the requests went out {ran_at - armed_at:.1f} s after OK")
    # Watch a moment longer, still locked: the window stays out of sight.
    while time.time() < ran_at + 3:
        run_over()
        time.sleep(0.05)

    def out_of_sight():
        # Read right after the stand-in for the locker has had its turn: a restore the
        # program asks for in between is the locker's to refuse, not a result.
        run_over()
        return s.display.state(main) == "Iconic"

    try:
        wait_for("the main window out of sight while locked", out_of_sight, 5, interval=0.05)
    except CaseFailure:
        raise CaseFailure(f"while locked the main window is {s.display.state(main)}: "
                          "the case shows nothing") from None
    log("while locked the main window is Iconic")

    calls = s.bus.all_calls()
    unlocked = unlock(s, session)
    shown = wait_for("the main window shown", lambda: s.display.state(main) == "Normal"
                     and s.display.find(s.display.title(main)) and time.time(), 10,
                     interval=0.05)
    log(f"the main window on screen {shown - unlocked:.2f} s after unlocking")
    check(shown - unlocked <= UNLOCK_TO_SHOWN_S + (s.slack / 4 if s.slow else 0),
          f"the main window came {shown - unlocked:.2f} s after unlocking")
    hung_up = s.bus.calls("networkmanager", "DeactivateConnection")
    check(len(hung_up) == len(dialups), f"hang-ups: {hung_up}")
    check(len(s.bus.calls("logind", "PowerOff")) == 1, "logind PowerOff not called once")
    check(len(s.bus.calls("systemd", "StartUnit")) == 1, "systemd StartUnit not called once")
    # The user then works in it: the shell gives it the keyboard once it is clicked or
    # chosen (just after unlocking the keyboard may still be the shell's).
    s.display.activate(main)
    main_after_run(s, main, text)
    s.app.shot(main, "main-after-unlocking")
    # Nothing more went out after the unlock, however long the minute still lasts.
    wait_for("the end of the armed minute", lambda: time.time() > max(minute + 61, unlocked + 3),
             70)
    check(s.bus.all_calls() == calls, f"a second run after unlocking: {s.bus.all_calls()}")
    log("no action ran again after unlocking")
    s.app.quit()


CASES = {
    "morning_locked": (morning_locked, {"bus": ALL_MOCKS, "sound": True}),
}
