#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs one end-to-end case of otboy.exe under Wine.

    run_case.py --exe OTBOY_EXE --ras FAKE_RASAPI32_DLL --planted-ras PLANTED_DLL --build BUILD_DIR
                --artifacts DIR CASE

Each case has its own Wine prefix, X display with openbox and PulseAudio null
sink (tests/support/sound_server.sh), and drives the real program with xdotool:
keys go to the focused window (never with --window, which leaves keys down
under Wine) and are released when the case ends. The program's dial-up is the
fake rasapi32 of this folder, in the prefix's system folder (a planted one lies
beside the program and must never be loaded); its shutdown request is read from Wine's relay
trace of ExitWindowsEx. Screenshots and logs go to DIR/CASE.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from basics import CaseFailure, Processes, check, log, wait_for  # noqa: E402
from display import (ARMED_CAPTION, MAIN, MAIN_CAPTION, MEDIA, MEDIA_CAPTION, Display, tick_state)  # noqa: E402
from sound import Recorder, make_sine  # noqa: E402

WINE_RUN = os.path.join(ROOT, "cmake", "wine-run.sh")
FILE_HZ = 440
CONNECTIONS = ["Билайн DSL", "МТС Коннект"]
# Rows of the folder list at 96 DPI: the item height the toolkit gives its font.
DIR_ROW = 18
SLACK = 10  # seconds a slow machine may add to a step
RELAYED = ["winmm.mciSendStringW", "kernel32.Beep", "kernelbase.Beep", "user32.ExitWindowsEx"]
# The alarm's calls in Wine's trace, in the order they must come.
ALARM_ORDER = [
    ("a media command", re.compile(r"Call winmm\.mciSendStringW\(")),
    ("the tone", re.compile(r"Call KERNEL(32|BASE)\.Beep\(000003e8,00001388\)", re.I)),
    ("a hang-up", re.compile(r"^fake rasapi32: hangup ")),
    ("ExitWindowsEx(EWX_SHUTDOWN, 0)",
     re.compile(r"Call user32\.ExitWindowsEx\(00000001,00000000\)")),
]


def pe_bits(program):
    """32 or 64: the architecture of a Windows program, from its PE header."""
    with open(program, "rb") as exe:
        header = exe.read(4096)
    at = int.from_bytes(header[0x3C:0x40], "little")
    return 32 if int.from_bytes(header[at + 4:at + 6], "little") == 0x14C else 64


def free_display(processes, work):
    """A display of the case's own, its number picked at random from 1000 to 9999
    among those free (never the lowest free one, a user's desktop's own); one taken
    by another program at the same moment is given up for another."""
    for _ in range(20):
        number = random.randrange(1000, 10000)
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        try:
            return Display(processes, work, number=number)
        except CaseFailure as failure:
            log(f"display :{number} not had: {failure}")
    raise CaseFailure("no free display found")


class Stack:
    """One case's Wine prefix, display, recording and program; close() ends them."""

    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="otboy-e2e-win.")
        self.artifacts = os.path.join(args.artifacts, args.case)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.processes = Processes()
        self.prefix = os.path.join(self.work, "prefix")
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        shutil.copy(args.exe, self.bin)
        shutil.copy(args.planted_ras, self.bin)
        self.ras_log = os.path.join(self.work, "ras.log")
        self.program = None
        self.program_log = os.path.join(self.artifacts, "otboy.log")
        self.display = free_display(self.processes, self.work)
        self.env = dict(self.display.env, OTBOY_WINEPREFIX=self.prefix, OTBOY_WINE_STATE=args.build,
                        WINEDEBUG="-all")
        self.recorder = Recorder(self.processes, os.path.join(self.work, "sink.raw"))

    def wine(self, *argv, env=None, timeout=120):
        result = subprocess.run([WINE_RUN, *argv], env=env or self.env, timeout=timeout,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(result.returncode == 0, f"{argv[0]} under Wine failed: {result.stdout[-400:]!r}")

    def make_prefix(self):
        started = time.monotonic()
        # Only the calls to the outside in the relay trace, or it runs to millions of lines.
        self.wine("reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/t",
                  "REG_SZ", "/d", ";".join(RELAYED), "/f")
        # Where Windows keeps its rasapi32.dll, as this program's architecture sees it.
        system = self.drive_c("windows", "syswow64" if pe_bits(self.args.exe) == 32 and
                              os.path.isdir(self.drive_c("windows", "syswow64")) else "system32")
        shutil.copy(self.args.ras, os.path.join(system, "rasapi32.dll"))
        log(f"Wine prefix ready in {time.monotonic() - started:.1f} s")

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def start(self, overrides=""):
        env = dict(self.env, WINEDEBUG="+relay", WINEDLLOVERRIDES="rasapi32=n,b" + overrides,
                   OTBOY_FAKE_RAS_NAMES="|".join(CONNECTIONS), OTBOY_FAKE_RAS_LOG=self.ras_log)
        started = time.monotonic()
        self.program = self.processes.start(
            "otboy.exe", [WINE_RUN, os.path.join(self.bin, "otboy.exe")], env=env,
            stdout=open(self.program_log, "wb"), stderr=subprocess.STDOUT)
        main = self.window(MAIN_CAPTION, timeout=60)
        log(f"main window on screen {time.monotonic() - started:.2f} s after the start")
        return main

    def window(self, title, timeout=SLACK, visible=True):
        return wait_for(f"the window {title!r}",
                        lambda: (self.alive() and self.display.find(title, visible) or [None])[0],
                        timeout)

    def alive(self):
        check(self.program is None or self.program.poll() is None,
              f"otboy.exe ended ({self.program.returncode if self.program else ''})")
        return True

    def shot(self, window, name):
        try:
            self.display.screenshot(window, os.path.join(self.artifacts, name + ".png"))
        except (subprocess.TimeoutExpired, CaseFailure):
            # The run may end between a look and its picture (the shutdown request ends
            # the session): then there is no picture, and no fault in that.
            if self.program is None or self.program.poll() is None:
                raise
            log(f"no picture {name}: otboy.exe ended meanwhile")

    def click(self, window, control, double=False):
        x, y = control.centre
        self.display.click(window, x, y, double)
        time.sleep(0.3)

    def key(self, *keys):
        self.display.key(*keys)
        time.sleep(0.2)

    def ras_calls(self):
        if not os.path.exists(self.ras_log):
            return []
        with open(self.ras_log, encoding="utf-8") as calls:
            lines = [line.rstrip("\n") for line in calls if line.strip()]
        check(not any(line.startswith("planted") for line in lines),
              "the rasapi32.dll planted beside otboy.exe was loaded")
        return [line.split(" ", 2) for line in lines]

    def trail_file(self):
        """The trail file the program keeps in the user's local application data."""
        users = self.drive_c("users")
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            path = os.path.join(users, user, "AppData", "Local", "otboy", "otboy.log")
            if os.path.exists(path):
                with open(path, "rb") as trail:
                    return trail.read().decode("utf-8", "replace")
        return ""

    def trace(self):
        with open(self.program_log, "rb") as out:
            return out.read().decode("utf-8", "replace")

    def close(self):
        # Keys left down would reach the next case's windows.
        self.display.xdotool("keyup", "Return", "Tab", "Home", "End", "BackSpace", "alt", "shift",
                             check_status=False)
        if self.program is not None:
            self.processes.stop(self.program)
        subprocess.run(["env", f"WINEPREFIX={self.prefix}", "wineserver", "-k"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        self.processes.stop_all()
        shutil.rmtree(self.work, ignore_errors=True)


# ---------------------------------------------------------------------------
# Steps


def check_main_window(s, main):
    left, top, width, height = s.display.geometry(main)
    check((width, height) == (319, 143), f"the main window's client area is {width} x {height}")
    screen_w, screen_h = s.display.screen_size()
    fl, ft, fw, fh = s.display.frame(main)
    # Centred by its outer size as Windows counts it; the window manager's frame
    # may differ from Wine's by a few pixels.
    check(abs((fl + fw / 2) - screen_w / 2) <= 8 and abs((ft + fh / 2) - screen_h / 2) <= 16,
          f"the main window is not centred: frame at {fl},{ft} size {fw}x{fh}")


def no_taskbar_button(s, window):
    out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE"], env=s.display.env,
                         stdout=subprocess.PIPE).stdout.decode()
    return "_NET_WM_STATE_SKIP_TASKBAR" in out


def open_media(s, main, control):
    s.click(main, MAIN[control])
    media = s.window(MEDIA_CAPTION)
    left, top, width, height = s.display.geometry(media)
    check((width, height) == (274, 148), f"the media window's client area is {width} x {height}")
    check(no_taskbar_button(s, media), "the media window has a task bar button")
    return media


def walk_to_folder_under_c(s, media):
    """From the home folder up to c:\\ and down into the folder that sorts last
    there, by keys: a click into the list, Home (the drive's row), Enter; End, Enter."""
    d = MEDIA["Dir1"]
    s.display.click(media, d.left + d.width // 2, d.top + 2 + DIR_ROW // 2)
    time.sleep(0.3)
    s.key("Home")
    s.key("Return")
    time.sleep(0.3)
    s.key("End")
    s.key("Return")
    time.sleep(0.5)


def choose_first_file(s, media):
    f = MEDIA["File1"]
    s.display.click(media, f.left + f.width // 2, f.top + 2 + 7)
    time.sleep(0.3)


def heard(s, since, hz=FILE_HZ, timeout=SLACK, running=True):
    def sounding():
        if running:
            s.alive()
        spans = s.recorder.spans(hz, since=since)
        return spans[0] if spans else None
    return wait_for(f"{hz} Hz at the sink", sounding, timeout)


def type_time(s, main, text):
    s.click(main, MAIN["Text1"])
    s.key("End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    s.display.type(text)
    time.sleep(0.3)


def next_minute(margin=25):
    """The next minute that leaves at least `margin` seconds to arm."""
    now = time.time()
    at = (int(now // 60) + 1) * 60
    if at - now < margin:
        at += 60
    return at, time.strftime("%H:%M", time.localtime(at))


def ticked(s, window, name):
    return tick_state(s.display.pixels(window), MAIN[name])


# ---------------------------------------------------------------------------
# Cases


def fixture_folder(s, folder, files):
    path = s.drive_c(folder)
    os.makedirs(path, exist_ok=True)
    for name, hz in files:
        if hz is None:
            with open(os.path.join(path, name), "wb") as junk:
                junk.write(b"ID3 this is no sound at all" * 40)
        else:
            make_sine(os.path.join(path, name), hz, 2.5)
    return path


def case_typical(s):
    """Time typed, options ticked, the media window walked to a folder, PLAY heard,
    COPI, OK: minimised; at the minute the window back, the file's sound, the
    hang-ups after it and the shutdown request, then the end of session."""
    fixture_folder(s, "Моя музыка", [("Будильник.wav", FILE_HZ)])
    main = s.start()
    check_main_window(s, main)
    s.shot(main, "main")

    media = open_media(s, main, "Check3")
    check(not s.display.find(MAIN_CAPTION), "the main window stayed on screen")
    walk_to_folder_under_c(s, media)
    choose_first_file(s, media)
    s.shot(media, "media")
    pressed = time.time()
    s.click(media, MEDIA["PLAY"])
    start, _ = heard(s, pressed)
    log(f"PLAY heard {start - pressed:.2f} s after the click")
    s.click(media, MEDIA["STOP"])
    s.click(media, MEDIA["COPI"])
    main = s.window(MAIN_CAPTION)
    wait_for("the media window to go", lambda: not s.display.find(MEDIA_CAPTION), SLACK)
    check(wait_for("Будильник ticked", lambda: ticked(s, main, "Check3"), SLACK),
          "Будильник is not ticked after COPI")

    s.click(main, MAIN["Check1"])
    s.click(main, MAIN["Check2"])
    at, hh_mm = next_minute()
    type_time(s, main, hh_mm)
    s.shot(main, "before_ok")
    s.click(main, MAIN["Command2"])
    armed = s.window(f"{ARMED_CAPTION} {hh_mm}", visible=False)
    wait_for("the armed window to be minimised", lambda: s.display.state(armed) == "Iconic", SLACK)
    log(f"armed for {hh_mm}")

    # At the minute: the first check of the timer (every 15 s) brings it back. Under
    # Wine the whole run may be over between two looks: the program then has ended,
    # and what follows checks that it did so through the alarm, in order.
    wait_for("the window back", lambda: s.program.poll() is not None or
             s.display.state(armed) == "Normal", at - time.time() + 15 + SLACK, interval=0.1)
    back = time.time()
    check(back >= at - 1, "the window came back, or the program ended, before the minute")
    check(s.program.poll() in (None, 0), f"otboy.exe ended with {s.program.returncode}")
    if s.program.poll() is None:
        s.shot(armed, "alarm")
    # Under Wine the shutdown request ends the session, and the program with it,
    # a moment after the sound started.
    sound, _ = heard(s, at - 1, timeout=SLACK, running=False)
    log(f"the alarm's sound {sound - at:.2f} s into the minute")

    # Then the hang-ups (after the tone, which Wine's Beep does not sound), the
    # shutdown request, and the end of the session that Wine sends.
    wait_for("the program to end", lambda: s.program.poll() is not None, 30)
    log(f"the program ended {time.time() - sound:.2f} s after the sound started")
    calls = s.ras_calls()
    check([name for _, what, *name in calls if what == "hangup" for name in name] == CONNECTIONS,
          f"hang-ups seen: {calls}")
    lines = s.trace().splitlines()
    armed_at = max(i for i, line in enumerate(lines) if ALARM_ORDER[0][1].search(line))
    # From the last media command of the alarm on.
    at = armed_at
    for what, pattern in ALARM_ORDER[1:]:
        found = next((i for i in range(at, len(lines)) if pattern.search(lines[i])), None)
        check(found is not None, f"{what}: not in Wine's trace after the alarm's media commands")
        log(f"seen: {what}: {lines[found][:120]}")
        at = found + 1
    hang_ups = [i for i, line in enumerate(lines) if ALARM_ORDER[2][1].search(line)]
    check(len(hang_ups) == 2 and hang_ups[0] > armed_at, f"{len(hang_ups)} hang-ups in the trace")

    # The night in the trail file, dated, where a Windows user finds it.
    trail = s.trail_file()
    with open(os.path.join(s.artifacts, "trail.log"), "w", encoding="utf-8") as kept:
        kept.write(trail)
    day = time.strftime("%Y-%m-%d", time.localtime(sound))
    for action in ("alarm: ", "tone: ", "hang-up: 2 connections down", "status: ", "shutdown: "):
        check(re.search(r"^" + day + r" otboy: \d\d:\d\d " + re.escape(action), trail, re.M),
              f"no {action!r} line in the trail file: {trail!r}")
    log(f"trail file: {len(trail.encode())} bytes, {len(trail.splitlines())} lines")


def case_typed_at_start(s):
    """Right after the start the time field has the focus with its ":" selected:
    typing a time replaces it, and OK arms for that very time."""
    main = s.start()
    s.display.activate(main)
    # As a user types once the window is there: Wine hands the focus on to the field a
    # moment after the window is activated, later on a loaded machine (a "0" typed at
    # once was lost there, "7:15" armed).
    time.sleep(1.0)
    s.display.type("07:15")
    time.sleep(0.3)
    s.shot(main, "typed")
    s.click(main, MAIN["Command2"])
    s.window(f"{ARMED_CAPTION} 07:15", visible=False)
    check(not s.display.find_prefix(f"{ARMED_CAPTION} 07:15:", visible=False),
          "armed for a time with the colon left over")


def case_picture_button(s):
    """The picture button opens the media window and unloads the main window; COPI
    brings a fresh main window with Будильник ticked and the time field reset."""
    fixture_folder(s, "Моя музыка", [("Будильник.wav", FILE_HZ)])
    main = s.start()
    type_time(s, main, "07:30")
    s.click(main, MAIN["Command1"])
    media = s.window(MEDIA_CAPTION)
    check(no_taskbar_button(s, media), "the media window has a task bar button")
    wait_for("the main window to go", lambda: not s.display.find(MAIN_CAPTION, visible=False),
             SLACK)
    walk_to_folder_under_c(s, media)
    choose_first_file(s, media)
    pressed = time.time()
    s.click(media, MEDIA["PLAY"])
    heard(s, pressed)
    s.click(media, MEDIA["STOP"])
    s.click(media, MEDIA["COPI"])
    main = s.window(MAIN_CAPTION)
    check(wait_for("Будильник ticked", lambda: ticked(s, main, "Check3"), SLACK),
          "Будильник is not ticked")
    s.shot(main, "fresh_main")
    # The close box of the main window ends the program.
    s.display.activate(main)
    s.key("alt+F4")
    wait_for("the program to end", lambda: s.program.poll() is not None, SLACK)
    check(s.program.returncode == 0, f"otboy.exe ended with {s.program.returncode}")


def case_unplayable(s):
    """A file that cannot be played: PLAY is silent, shows nothing and loses
    nothing; the window keeps working."""
    fixture_folder(s, "Моя музыка", [("Битый.mp3", None)])
    main = s.start()
    media = open_media(s, main, "Check3")
    walk_to_folder_under_c(s, media)
    choose_first_file(s, media)
    pressed = time.time()
    s.click(media, MEDIA["PLAY"])
    time.sleep(2)
    s.alive()
    check(not s.recorder.loud_spans(since=pressed), "something was heard")
    titles = set(s.display.visible_titles().values())
    check(titles <= {MEDIA_CAPTION, ""} | {t for t in titles if not t}, f"windows shown: {titles}")
    s.shot(media, "after_play")
    s.click(media, MEDIA["COPI"])
    main = s.window(MAIN_CAPTION)
    check(ticked(s, main, "Check3"), "Будильник is not ticked after COPI")


def case_names(s):
    """Blanks, Cyrillic and quotes in the folder's and the file's names: the file is
    heard at PLAY and at the alarm."""
    fixture_folder(s, "Ночь 'тишины' & (звук)", [("Песня №1 'live' .wav", FILE_HZ)])
    main = s.start()
    media = open_media(s, main, "Check3")
    walk_to_folder_under_c(s, media)
    choose_first_file(s, media)
    s.shot(media, "media")
    pressed = time.time()
    s.click(media, MEDIA["PLAY"])
    heard(s, pressed)
    s.click(media, MEDIA["STOP"])
    s.click(media, MEDIA["COPI"])
    main = s.window(MAIN_CAPTION)
    at, hh_mm = next_minute()
    type_time(s, main, hh_mm)
    s.click(main, MAIN["Command2"])
    armed = s.window(f"{ARMED_CAPTION} {hh_mm}", visible=False)
    wait_for("the window back", lambda: s.alive() and s.display.state(armed) == "Normal",
             at - time.time() + 15 + SLACK, interval=0.2)
    heard(s, at - 1)
    s.shot(armed, "alarm")


def case_refused_shutdown(s):
    """Both shutdown routes refused (Wine without its wineboot.exe, which carries
    out every shutdown): after the tick a box says so, and the trail file has a
    line for each refused call, each with what the system answered."""
    main = s.start(overrides=";wineboot.exe=d")
    s.click(main, MAIN["Check2"])
    at, hh_mm = next_minute()
    type_time(s, main, hh_mm)
    s.click(main, MAIN["Command2"])
    armed = s.window(f"{ARMED_CAPTION} {hh_mm}", visible=False)
    wait_for("the armed window to be minimised", lambda: s.display.state(armed) == "Iconic", SLACK)
    wait_for("the window back", lambda: s.display.state(armed) == "Normal",
             at - time.time() + 15 + SLACK, interval=0.1)
    box = wait_for("the box", lambda: [w for w in s.display.find("otboy") if w != armed], SLACK)[0]
    s.shot(box, "box")
    check(s.program.poll() is None, "otboy.exe ended though nothing was shut down")
    trail = s.trail_file()
    with open(os.path.join(s.artifacts, "trail.log"), "w", encoding="utf-8") as kept:
        kept.write(trail)
    lines = [line for line in trail.splitlines() if " shutdown: " in line]
    log(f"shutdown lines: {lines}")
    check(len([line for line in lines if "ExitWindowsEx refused: error " in line]) == 1,
          f"not one line for ExitWindowsEx: {lines}")
    check(len([line for line in lines if "Win32Shutdown failed: " in line or
               "management route failed" in line]) == 1,
          f"not one line for the management route: {lines}")
    check(not [line for line in lines if "accepted" in line], f"a route said accepted: {lines}")
    s.display.activate(box)
    s.key("Return")
    wait_for("the box closed", lambda: not [w for w in s.display.find("otboy") if w != armed],
             SLACK)
    check(s.program.poll() is None, "otboy.exe ended with the box")


CASES = {
    "refused_shutdown": case_refused_shutdown,
    "typical": case_typical,
    "picture_button": case_picture_button,
    "typed_at_start": case_typed_at_start,
    "unplayable": case_unplayable,
    "names": case_names,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--ras", required=True)
    parser.add_argument("--planted-ras", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if "OTBOY_SOUND_MONITOR" not in os.environ:
        # Again inside a sound server of its own.
        os.execv(os.path.join(ROOT, "tests", "support", "sound_server.sh"),
                 [os.path.join(ROOT, "tests", "support", "sound_server.sh"), sys.executable,
                  *sys.argv])
    s = None
    try:
        s = Stack(args)
        s.make_prefix()
        CASES[args.case](s)
        log(f"case {args.case} passed")
        return 0
    except CaseFailure as failure:
        log(f"case {args.case} FAILED: {failure}")
        if s is not None:
            try:
                for window, title in s.display.visible_titles().items():
                    s.shot(window, "failure-" + str(window))
                    log(f"visible: {title!r}")
            except Exception:  # noqa: BLE001 - the failure is what matters
                pass
        return 1
    except Exception:  # noqa: BLE001
        traceback.print_exc()
        return 1
    finally:
        if s is not None:
            s.close()


if __name__ == "__main__":
    sys.exit(main())
