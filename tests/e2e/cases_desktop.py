# SPDX-License-Identifier: MIT
"""End-to-end cases of the user's desktop at the time: someone typing into another
program, and a program that was stopped over its minute."""

import os
import signal
import subprocess
import threading
import time

from basics import check, log, run, wait_for
from display import ARMED_CAPTION
from steps import (FILE_HZ, TONE_HZ, TONE_S, ALL_MOCKS, choose_alarm_file, music_folder,
                   now_text, trail)

OTHER_TITLE = "Другая программа"


class Typist:
    """Types a letter into the focused window every 0.2 s, as a user writing in
    another program does, until stopped."""

    def __init__(self, display):
        self._display = display
        self._stop = threading.Event()
        self.typed = 0
        self._thread = threading.Thread(target=self._type, daemon=True)
        self._thread.start()

    def _type(self):
        while not self._stop.is_set():
            try:
                self._display.type("a")
                self.typed += 1
            except Exception:  # the display is going away
                return
            self._stop.wait(0.2)

    def stop(self):
        self._stop.set()
        self._thread.join(10)


class StateSpy:
    """The moments the window manager set a window's WM_STATE, read as it changes
    (xprop -spy), so that the window's return is timed to the hundredth."""

    def __init__(self, s, window):
        self.normal_at = []
        self._process = s.processes.start(
            "xprop", ["xprop", "-spy", "-id", str(window), "WM_STATE"], env=s.display.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for line in self._process.stdout:
            if b"window state: Normal" in line:
                self.normal_at.append(time.time())


def how_shown(s, window):
    """Whether the window is the topmost, has the keyboard, or asks for attention."""
    if s.display.desktop == "gnome":
        return s.display.call_script(
            "(() => { const d = global.display; const ws = d.sort_windows_by_stacking("
            "global.get_window_actors().map(a => a.meta_window).filter(w => !w.minimized && "
            "w.get_frame_rect().width > 1 && w.title !== 'gnome-shell'));"
            f" const w = ws.find(w => w.get_description().startsWith('0x{int(window):x}'));"
            " return w ? {top: ws[ws.length - 1] === w, focus: w.has_focus(),"
            " attention: w.demands_attention || w.urgent} : null; })()")
    out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=s.display.env,
              check_status=False).stdout.decode()
    stacking = [w.strip() for w in out.partition("#")[2].split(",") if w.strip()]
    active = s.display.xdotool("getactivewindow", check_status=False).strip()
    states = s.display.atoms(window, "_NET_WM_STATE")
    return {"top": bool(stacking) and int(stacking[-1], 16) == int(window),
            "focus": active == str(window),
            "attention": "_NET_WM_STATE_DEMANDS_ATTENTION" in states}


def busy_user(s):
    """At the time the user is typing into another program (which has the focus, so the
    window manager will not hand it to us): the window is back on screen before the
    alarm file sounds, and the tone follows the file."""
    folder = music_folder(s, seconds=3)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    armed_at, _, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)

    # A GTK entry on the same X server (XWayland on GNOME), focused and typed into.
    other = s.processes.start(
        "zenity", ["zenity", "--entry", f"--title={OTHER_TITLE}", "--text=Письмо"],
        env=dict(s.display.env, HOME=s.home, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                 DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(s.work, "no-bus")),
        stdout=open(os.path.join(s.work, "zenity.log"), "wb"), stderr=open(
            os.path.join(s.work, "zenity.err"), "wb"))
    entry = wait_for("the other program's window", lambda: s.display.find(OTHER_TITLE), 20)[0]
    s.display.activate(entry)
    spy = StateSpy(s, main)
    typist = Typist(s.display)
    try:
        # Watched closely: when the window comes back, against the file and the tone.
        restored = None
        deadline = armed_at + 15 + TONE_S + s.slack
        heard_at = 0.0
        while time.time() < deadline:
            s.program.ensure_alive()
            check(other.poll() is None, "the other program ended")
            if restored is None and s.display.state(main) == "Normal":
                restored = time.time()
                shown = how_shown(s, main)
            # The recording is read seldom: reading it holds up the spy's thread.
            if time.time() > heard_at + 0.5:
                heard_at = time.time()
                tones = s.recorder.spans(TONE_HZ, since=armed_at + 1)
                if tones and tones[-1][1] < time.time() - 0.5:
                    break
            time.sleep(0.05)
    finally:
        typist.stop()
    check(typist.typed >= 20, f"only {typist.typed} letters typed into the other program")
    files = s.recorder.spans(FILE_HZ, since=armed_at + 1)
    tones = s.recorder.spans(TONE_HZ, since=armed_at + 1)
    check(len(files) == 1 and len(tones) == 1, f"file {files}, tone {tones}")
    file_on, tone_on = files[0][0], tones[0][0]
    check(restored is not None, "the main window never came back")
    # The spy's moment, where it saw it; the looks at the state confirm it.
    spied = [t for t in spy.normal_at if t >= armed_at + 1]
    if spied and spied[0] <= restored:
        restored = spied[0]
    log(f"after OK: window back {restored - armed_at:.2f} s, file {file_on - armed_at:.2f} s, "
        f"tone {tone_on - armed_at:.2f} s; window to file {file_on - restored:+.2f} s, "
        f"to tone {tone_on - restored:+.2f} s ({typist.typed} letters typed)")
    log(f"the window as it came back: {shown}")
    check(shown["top"], f"the window came back behind another: {shown}")
    check(shown["focus"] or shown["attention"],
          f"the window came back with neither the focus nor a call for attention: {shown}")
    # The sink's frames are 25 ms apart.
    check(restored <= file_on + 0.05,
          f"the window came back {restored - file_on:.2f} s after the file began to sound")
    check(restored <= tone_on, f"the window came back {restored - tone_on:.2f} s into the tone")
    check(file_on <= tone_on + 0.1, f"the tone came {file_on - tone_on:.2f} s before the file")
    check(s.display.title(main) == f"{ARMED_CAPTION} {text}", "the caption changed")
    s.processes.stop(other)
    s.app.quit()


def restore_undone(s):
    """The window minimised again by someone else just after it came back at the time
    (as a desktop that refuses the restore leaves it): it is asked back while the tone
    still sounds, not after it."""
    folder = music_folder(s, seconds=3)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    armed_at, _, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)
    first = again = None
    deadline = armed_at + 15 + TONE_S + s.slack
    while time.time() < deadline and again is None:
        s.program.ensure_alive()
        if s.display.state(main) == "Normal":
            if first is None:
                first = time.time()
                s.display.xdotool("windowminimize", str(main))
                wait_for("the window minimised again", lambda: s.display.state(main) == "Iconic",
                         5)
            else:
                again = time.time()
        time.sleep(0.05)
    check(first is not None and again is not None,
          f"the window came back at {first} and again at {again}")
    wait_for("the tone's end", lambda: (lambda t: t and t[-1][1] < time.time() - 0.5)(
        s.recorder.spans(TONE_HZ, since=armed_at + 1)), TONE_S + s.slack)
    tone_on, tone_off = s.recorder.spans(TONE_HZ, since=armed_at + 1)[0]
    log(f"after OK: back {first - armed_at:.2f} s, minimised, back again "
        f"{again - armed_at:.2f} s; tone {tone_on - armed_at:.2f} to {tone_off - armed_at:.2f} s")
    check(again < tone_off - 1.0, f"back again {again - tone_off:+.2f} s from the tone's end")
    s.app.quit()


def stopped_over_the_minute(s):
    """The program stopped (SIGSTOP) from just after OK until the typed minute is over:
    at the first check after it goes on, one trail line tells of the missed time; the
    window stays armed and minimised, and no action runs."""
    main = s.start_program()
    s.app.tick(main, "Check2")
    # Armed late in the minute, so that its first check (15 s after OK) falls after it.
    while not 40 <= time.time() % 60 <= 44:
        time.sleep(0.2)
    text = now_text(time.localtime())
    s.app.set_text(main, "Text1", text)
    s.app.click(main, "Command2")
    os.kill(s.program.process.pid, signal.SIGSTOP)
    stopped_at = time.time()
    log(f"armed with {text!r} and stopped {stopped_at % 60:.1f} s into the minute")
    try:
        wait_for("the typed minute to pass", lambda: time.time() % 60 < 30 and
                 time.time() > stopped_at + 20, 60)
    finally:
        os.kill(s.program.process.pid, signal.SIGCONT)
    went_on = time.time()
    wanted = (f"{text} passed while the program could not check the time (asleep, stopped or "
              f"the clock moved); the next chance is {text} the next day")

    def missed():
        return [(minute, outcome) for minute, action, outcome in trail(s) if action == "missed"]

    lines = wait_for("the missed time in the trail", missed, 5 + s.slack)
    log(f"{time.time() - went_on:.2f} s after SIGCONT: {lines}")
    check([outcome for _, outcome in lines] == [wanted], f"missed lines: {lines}")
    # The next check says nothing more.
    wait_for("the next check", lambda: time.time() > went_on + 17, 30)
    s.program.ensure_alive()
    check(len(missed()) == 1, f"missed lines after the next check: {missed()}")
    others = [line for line in trail(s) if line[1] != "missed"]
    check(not others, f"other trail lines: {others}")
    check(not s.bus.all_calls(), f"calls reached the mocks: {s.bus.all_calls()}")
    check(s.display.state(main) == "Iconic", "the window did not stay minimised")
    check(s.display.title(main) == f"{ARMED_CAPTION} {text}", "no longer armed")
    s.app.restore(main)
    s.app.quit()


CASES = {
    "busy_user": (busy_user, {"bus": ALL_MOCKS, "sound": True}),
    "restore_undone": (restore_undone, {"bus": ALL_MOCKS, "sound": True}),
    "stopped_over_the_minute": (stopped_over_the_minute, {"bus": ALL_MOCKS, "sound": True}),
}
