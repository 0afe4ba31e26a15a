#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The alarm of the real program in a real window, one format per display.

    real_alarm.py --otboy PATH --watch PATH --playbin PATH --floor PATH --display N
                  --work DIR [--runs R] [--memory-rounds R] [--ready-rounds R]
                  [--formats WAV,MP3,WMA,MID,AVI] [--cold] [--details FILE] [--profile DIR]

Each format gets a stack of its own, side by side with the others: an Xvfb
display (N, N+1, ...: chosen by the caller, never hunted for) with openbox, a
PulseAudio server with a null sink, and a home folder holding the file. In each
round every stack starts otboy, chooses its file through the media window and
COPI as a user would (xdotool), types the minute and presses OK; the OK clicks
come 2.5 s apart so that no tick meets another stack's alarm or any driving.
All of them fall in the minute before the typed one, and the ticks in it: so
each program makes its file ready at OK, 15 s before its alarm's tick, as it
does at the first tick of that minute when armed earlier. That it did is seen
at the stack's sound server, which holds the file's stream paused from then
on (pactl); a file heard late is still timed, up to LATE_S after the tick.

The latency runs from the tick to the first sample of the file's sound at the
sink's monitor. The tick is seen from outside: the first sign, at the X server,
of the minimised main window being restored (otboy_window_watch). The capture
is stamped on the same clock (CLOCK_MONOTONIC). The floor is a bare playbin of
the same file in a fresh process (otboy_bench_playbin), timed from its spawn.

The alarm sends its play command ten times: the sink must show one playback,
of the file's length, without a gap and without a second start.

The memory of being armed with each file is taken apart, one program at a
time on its stack's display: otboy with the file chosen, armed and minimised,
then the floor (--floor, the bench's bare Qt program) armed the same way;
nothing else of either runs meanwhile, so that no page of theirs is shared.
otboy is armed for two minutes ahead and measured before its first tick, with
nothing at the sound server. In the first --ready-rounds rounds it is armed
late in a minute, so that its first tick falls in the last minute before its
time and makes the file ready: measured again once the sound server holds the
file's stream paused, it shows what being ready costs, paid in that minute only.
The details name the mappings where otboy holds more than the floor, and those
that the last minute adds.

The fixtures are bench/alarm/alarm_files.py's, written as users' files are.

With --profile DIR each armed program is also watched through its tick by
`strace -f -tt` (files opened, libraries mapped, sockets connected), written to
DIR/<format>-<run>.strace: where the time between the tick and the sound goes.
strace slows what it watches, so the figures of such a run are not the bench's.

With --cold the first round runs every program and floor against an empty
GStreamer registry; its figures are shown apart. Every later run uses its
stack's registry, warmed before the first timed run. Each stack's program and
floor share one home and one cache: the registry keeps, for some plugins
(frei0r, LADSPA, LV2), the folders under HOME they looked in, and a program
with another HOME would rescan those plugins and write the registry anew at
its first media command, at the tick.

Rows go to OTBOY_BENCH_RESULTS (tab-separated, as bench/support/results.h).
"""

import argparse
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from app import App  # noqa: E402
from steps import copi, open_media_by_alarm_option  # noqa: E402
from basics import CaseFailure, Processes, check, log, run, wait_for  # noqa: E402
from display import Display  # noqa: E402
from program import Program  # noqa: E402

sys.path.insert(0, HERE)
from alarm_files import (FILE_HZ, FILE_S, MIDI_INSTRUMENT, RATE, amplitudes,  # noqa: E402
                         lead_ins_ms, make_file)

OK_GAP_S = 2.5  # between the OK clicks of two stacks
TICK_S = 15.0  # the main window's timer
LATE_S = 25.0  # how long after its tick a file's sound is waited for
OVER_WAV_MS = 15.0  # how much longer than WAV another format may take to sound
TONE_S = 5.0  # the tone after the file
AFTER_ALARM_S = 20.0  # when the memory after the alarm is taken, from the tone's end
SMOKE = os.environ.get("OTBOY_BENCH_SMOKE") == "1"
ROW_MARK = ""  # after each row's figure: which sound server the stacks had

# Each format's tolerance of its playback's length (a synthesised note may ring
# on after its end) and the least amplitude of 440 Hz that counts as its sound.
FORMATS = {
    "WAV": (0.08, 0.05),
    "MP3": (0.08, 0.05),
    "WMA": (0.08, 0.05),
    "MID": (0.3, 0.01),  # one organ note: its 440 Hz is 0.03 of full scale
    "AVI": (0.08, 0.05),
}



# ---------------------------------------------------------------------------
# Services of one stack


class SoundServer:
    """A PulseAudio server of its own with one null sink, as tests/support/sound_server.sh."""

    def __init__(self, processes, folder):
        os.makedirs(os.path.join(folder, "home"), exist_ok=True)
        os.makedirs(os.path.join(folder, "runtime"), mode=0o700, exist_ok=True)
        socket = os.path.join(folder, "native")
        with open(os.path.join(folder, "server.pa"), "w", encoding="utf-8") as out:
            out.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                      "load-module module-null-sink sink_name=benchsink rate=48000 channels=2 "
                      "norewinds=1\nset-default-sink benchsink\n"
                      "set-default-source benchsink.monitor\n")
        with open(os.path.join(folder, "client.conf"), "w", encoding="utf-8") as out:
            out.write("autospawn = no\n")
        self.env = {"PULSE_SERVER": "unix:" + socket,
                    "PULSE_CLIENTCONFIG": os.path.join(folder, "client.conf")}
        self.monitor = "benchsink.monitor"
        server_env = dict(os.environ, HOME=os.path.join(folder, "home"),
                          XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                          XDG_CONFIG_HOME=os.path.join(folder, "home", ".config"), **self.env)
        # On a shared session bus only the first server would start (each takes the
        # bus's one name for a sound server), and with none but a display, libdbus
        # would launch a bus of its own: an address where nobody listens.
        server_env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(folder, "no-bus")
        server_env.pop("DISPLAY", None)
        self.process = processes.start(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F",
             os.path.join(folder, "server.pa"), "--disallow-exit", "--disallow-module-loading",
             "--use-pid-file=no", "--system=no",
             "--log-target=file:" + os.path.join(folder, "server.log")],
            env=server_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        client = dict(os.environ, **self.env)
        wait_for("the sound server", lambda: self.process.poll() is None and run(
            ["pactl", "info"], env=client, check_status=False).returncode == 0, 20, 0.05)


class PipeWireServer:
    """PipeWire with WirePlumber and pipewire-pulse and one null sink, the sound
    stack of a GNOME desktop (tests/support/pipewire_server.sh), kept up until
    stopped; the same attributes as SoundServer."""

    def __init__(self, processes, folder):
        os.makedirs(folder, exist_ok=True)
        told = os.path.join(folder, "env")
        script = os.path.join(HERE, "..", "..", "tests", "support", "pipewire_server.sh")
        self.process = processes.start(
            "pipewire", ["bash", script, "sh", "-c",
                         f'env >"{told}.part" && mv "{told}.part" "{told}" && exec sleep infinity'],
            env=dict(os.environ, TMPDIR=folder), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_for("PipeWire and its null sink",
                 lambda: os.path.exists(told) or self.process.poll() is not None, 30, 0.05)
        check(os.path.exists(told), "PipeWire did not start")
        with open(told, encoding="utf-8", errors="replace") as env_file:
            env = dict(line.split("=", 1) for line in env_file.read().splitlines() if "=" in line)
        self.env = {name: env[name] for name in ("PULSE_SERVER", "PULSE_CLIENTCONFIG")}
        self.monitor = env.get("OTBOY_SOUND_MONITOR", "testsink.monitor")


def sound_streams(sound):
    """(streams, of them corked) at a stack's sound server: the playbacks it holds,
    and of them those held paused, as a file made ready is; None if not answered."""
    result = run(["pactl", "list", "sink-inputs"], env=dict(os.environ, LC_ALL="C", **sound.env),
                 check_status=False)
    if result.returncode != 0:
        return None
    lines = result.stdout.decode(errors="replace").splitlines()
    return (sum(1 for line in lines if line.startswith("Sink Input #")),
            sum(1 for line in lines if line.strip() == "Corked: yes"))


class Capture:
    """The sink's monitor, read as it comes; each read stamped on CLOCK_MONOTONIC,
    so the time of sample 0 is bounded by the earliest read."""

    def __init__(self, processes, sound):
        self._processes = processes
        self.process = processes.start(
            "parec", ["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
                      "--latency-msec=10", f"--device={sound.monitor}"],
            env=dict(os.environ, **sound.env), stdout=subprocess.PIPE)
        self._data = bytearray()
        self._lock = threading.Lock()
        self.origin = float("inf")
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        wait_for("sound from the monitor", lambda: len(self._data) >= RATE * 2 * 0.3, 10, 0.01)

    def _read(self):
        fd = self.process.stdout.fileno()
        while True:
            chunk = os.read(fd, 9600)
            now = time.monotonic()
            if not chunk:
                return
            with self._lock:
                self._data += chunk
                self.origin = min(self.origin, now - (len(self._data) // 2) / RATE)

    def samples(self):
        with self._lock:
            usable = len(self._data) // 2 * 2
            return np.frombuffer(bytes(self._data[:usable]), dtype="<i2").astype(np.float32) / 32768

    def stop(self):
        self._processes.stop(self.process, grace=1)
        self._thread.join(2)


def playback(capture, since, present_at=0.05, hz=FILE_HZ):
    """When the sine sets in after `since` (CLOCK_MONOTONIC) and how it plays:
    {onset, spans: [(start, end)], gaps: [(start, end)]}; onset None if it never
    sounds. The onset is the centre of the first 10 ms window holding half the
    sine's steady level; spans are where it holds at least half that level."""
    x = capture.samples()
    first = max(0, int((since - capture.origin) * RATE))
    x = x[first:]
    size, hop = 480, 48
    a = amplitudes(x, hz, size, hop)
    at = lambda i: capture.origin + (first + i * hop + size / 2) / RATE  # noqa: E731
    present = a >= present_at
    sustained = 20
    run_length = 0
    start = None
    for i, flag in enumerate(present):
        run_length = run_length + 1 if flag else 0
        if run_length >= sustained:
            start = i - sustained + 1
            break
    if start is None:
        return {"onset": None, "spans": [], "gaps": []}
    # Its level over the 100 ms after it sets in; a click there does not count.
    steady = float(np.median(a[start:start + 100]))
    on = a >= steady / 2
    onset = start + int(np.argmax(on[start:]))
    while onset > 0 and on[onset - 1]:
        onset -= 1
    spans = []
    i = onset
    while i < on.size:
        if on[i]:
            j = i
            while j < on.size and on[j]:
                j += 1
            spans.append((at(i), at(j - 1)))
            i = j
        else:
            i += 1
    # Apart by less than 50 ms: a gap inside one playback; further: another start.
    joined, gaps = [], []
    for span in spans:
        if joined and span[0] - joined[-1][1] < 0.05:
            gaps.append((joined[-1][1], span[0]))
            joined[-1] = (joined[-1][0], span[1])
        else:
            joined.append(span)
    return {"onset": at(onset), "spans": joined, "gaps": gaps}


def memory(pid):
    """PSS, RSS and USS (the pages no other process shares) in MiB, or None when
    the process is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
            fields = dict(line.split(":", 1) for line in rollup if ":" in line)
        kb = {name: int(fields[name].split()[0]) for name in
              ("Pss", "Rss", "Private_Clean", "Private_Dirty")}
        return {"Pss": kb["Pss"] / 1024, "Rss": kb["Rss"] / 1024,
                "Uss": (kb["Private_Clean"] + kb["Private_Dirty"]) / 1024}
    except (OSError, KeyError, ValueError):
        return None


def rss_by_mapping(pid):
    """{mapping: RSS in KiB}: the file a mapping holds, or [heap], [stack],
    or "anonymous"; None when the process is gone."""
    totals = {}
    name = "anonymous"
    try:
        with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as smaps:
            for line in smaps:
                first = line.split(None, 1)[0]
                if "-" in first and not first.endswith(":"):
                    parts = line.split(None, 5)
                    name = os.path.basename(parts[5].strip()) if len(parts) > 5 else "anonymous"
                elif first == "Rss:":
                    totals[name] = totals.get(name, 0) + int(line.split()[1])
    except (OSError, ValueError, IndexError):
        return None
    return totals


def mapping_difference(mine, theirs, count=8):
    """The mappings where `mine` holds the most more than `theirs`, as text."""
    names = set(mine) | set(theirs)
    diff = sorted(((mine.get(n, 0) - theirs.get(n, 0), n) for n in names), reverse=True)
    return ", ".join(f"{n} {d:+d} KiB" for d, n in diff[:count] if d > 0)


# ---------------------------------------------------------------------------
# One stack per format


class Stack:
    def __init__(self, fmt, number, work, args, processes):
        self.fmt = fmt
        self.args = args
        self.processes = processes
        self.dir = os.path.join(work, fmt.lower())
        os.makedirs(self.dir)
        self.display = Display(processes, self.dir, number=number)
        server = PipeWireServer if args.sound == "pipewire" else SoundServer
        self.sound = server(processes, os.path.join(self.dir, "sound"))
        self.home = os.path.join(self.dir, "home")
        self.warm_cache = os.path.join(self.dir, "cache")
        self.folder = os.path.join(self.home, "Музыка")
        os.makedirs(self.folder)
        self.name = "Будильник." + fmt
        self.path = os.path.join(self.folder, self.name)
        make_file(fmt, self.path)
        self.program = self.app = self.main = self.capture = self.watch = None
        self.events = []
        self.cache = None

    def program_env(self):
        env = dict(self.sound.env)
        env["XDG_CACHE_HOME"] = self.cache
        env["TMPDIR"] = os.path.join(self.dir, "tmp")
        os.makedirs(env["TMPDIR"], exist_ok=True)
        return env

    def gst_env(self, cache):
        """What a GStreamer process beside the program sees: its home, a cache."""
        env = dict(os.environ)
        env.update(self.program_env())
        env.update(HOME=self.home, XDG_CACHE_HOME=cache,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        env.pop("GST_REGISTRY", None)
        return env

    def warm(self):
        """Builds the registry the timed runs use."""
        self.cache = self.warm_cache
        run(["gst-inspect-1.0", "playbin"], env=self.gst_env(self.cache), timeout=120)

    def prepare(self, capture=True, tried=False):
        """Starts otboy, chooses the file through the media window and COPI; with
        `capture`, records the sink's monitor from then on; with `tried`, PLAY and
        STOP before COPI, as a user tries the file (README, step 3)."""
        home = self.home
        self.program = Program(self.processes, self.display, self.args.otboy, home,
                               os.path.join(self.dir, "run"), self.program_env())
        self.app = App(self.display, self.program, self.dir, slow=False)
        self.app.listed = home
        main = self.app.main_window(timeout=30)
        media = open_media_by_alarm_option(self, main)
        self.app.open_folder(media, self.folder)
        self.app.choose_file(media, self.folder, self.name)
        if tried:
            self.app.click(media, "PLAY")
            wait_for("the file playing at the sound server", lambda: (lambda st: st is not None and
                     st[0] > st[1])(sound_streams(self.sound)), 20, 0.05)
            self.app.click(media, "STOP")
            wait_for("the file stopped at the sound server", lambda: (lambda st: st is not None and
                     st[0] == st[1])(sound_streams(self.sound)), 20, 0.05)
        self.main = copi(self, media)
        if tried:
            # Once the media window has gone, the tried file holds nothing at the
            # sound server: what is made ready later is the alarm's readiness alone.
            wait_for("the tried file's stream gone from the sound server",
                     lambda: sound_streams(self.sound) == (0, 0), 20, 0.05)
        if capture:
            self.capture = Capture(self.processes, self.sound)

    def type_time(self, text):
        self.app.set_text(self.main, "Text1", text)
        self.text = text

    def arm(self):
        self.clicked = time.monotonic()
        self.app.click(self.main, "Command2")
        self.app.expect_armed(self.main, self.text)
        self.tracer = None
        if self.args.profile:
            self.round_number = getattr(self, "round_number", 0) + 1
            self.tracer = self.processes.start("strace", [
                "strace", "-f", "-tt", "-e", "trace=openat,connect,execve,clone,clone3",
                "-o", os.path.join(self.args.profile, f"{self.fmt}-{self.round_number}.strace"),
                "-p", str(self.program.process.pid)], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        self.events = []
        self.ready_after = None
        threading.Thread(target=self._watch_ready, daemon=True).start()
        self.watch = self.processes.start(
            "watch", [self.args.watch, str(self.main)], env=self.display.env,
            stdout=subprocess.PIPE)
        threading.Thread(target=self._read_watch, daemon=True).start()
        wait_for("the window watch", lambda: self.events and self.events[0][1] == "ready", 10, 0.01)

    def _watch_ready(self):
        """When, after OK, the sound server first holds the file's stream paused:
        the file made ready. Looked for until a second before the tick."""
        clicked = self.clicked
        while time.monotonic() < clicked + TICK_S - 1.0:
            streams = sound_streams(self.sound)
            if streams and streams[1] >= 1:
                self.ready_after = time.monotonic() - clicked
                return
            time.sleep(0.1)

    def _read_watch(self):
        for line in self.watch.stdout:
            parts = line.decode().split()
            if parts[0] == "ready":
                self.events.append((float(parts[1]), "ready", " ".join(parts[2:])))
            else:
                self.events.append((float(parts[0]), parts[2], " ".join(parts[3:])))

    def tick(self):
        """The first sign of the restore at the X server, or None."""
        for t, what, detail in self.events:
            if (what == "map" or (what == "wm_state" and detail == "1")
                    or (what == "net_wm_state" and detail == "shown") or what == "message"):
                return t
        return None

    def finish(self):
        if getattr(self, "tracer", None) is not None:
            self.processes.stop(self.tracer, grace=2)
            self.tracer = None
        if self.watch is not None:
            self.processes.stop(self.watch, grace=1)
            self.watch = None
        if self.capture is not None:
            self.capture.stop()
            self.capture = None
        if self.program is not None:
            try:
                if self.program.alive():
                    self.app.quit()
            except CaseFailure as failure:
                log(f"{self.fmt}: {failure}")
            self.processes.stop(self.program.process)
            self.program = None


def floor_run(stack, cache):
    """A bare playbin of the stack's file in a fresh process, on its sink."""
    capture = Capture(stack.processes, stack.sound)
    env = stack.gst_env(cache)
    spawned = time.monotonic()
    result = subprocess.run([stack.args.playbin, stack.path], env=env, capture_output=True,
                            timeout=60)
    time.sleep(0.2)
    capture.stop()
    if result.returncode != 0:
        raise CaseFailure(f"the floor's {stack.fmt} failed: {result.stderr.decode()[-500:]}")
    seen = playback(capture, spawned - 0.2, FORMATS[stack.fmt][1])
    if seen["onset"] is None:
        raise CaseFailure(f"the floor's {stack.fmt} never sounded")
    return (seen["onset"] - spawned) * 1000


# ---------------------------------------------------------------------------
# Memory, one program at a time

FLOOR_TITLE = "otboy bench floor"
# OK's centre in the window, the same in both programs (design pixels).
OK_CENTRE = (68, 100)


def minute_text(t):
    return time.strftime("%H:%M", time.localtime(t))


# The seconds of a minute at which OK is clicked to take the memory on both sides
# of the last minute's start: the first tick, TICK_S later, falls in the next
# minute, and the memory before it is taken in this one.
ARM_FROM_S, ARM_TO_S = 46.0, 55.0


def next_arming(t):
    """The first moment from `t` (time.time()) inside that part of a minute."""
    second = t % 60
    if ARM_FROM_S <= second <= ARM_TO_S:
        return t
    return t + (ARM_FROM_S - second if second < ARM_FROM_S else 60 - second + ARM_FROM_S)


def start_otboy(stack):
    """otboy alone on its display, the stack's file chosen through the media
    window, tried with PLAY and STOP, and COPI, as users do; nothing records the
    sink, so no page of libpulse is shared."""
    began = time.monotonic()
    stack.cache = stack.warm_cache
    stack.prepare(capture=False, tried=True)
    stack.setup_s = time.monotonic() - began


def arm_for(stack, text):
    """Types `text`, clicks OK; gives the click's time.time()."""
    stack.type_time(text)
    clicked = time.time()
    stack.app.click(stack.main, "Command2")
    stack.app.expect_armed(stack.main, stack.text)
    return clicked


def nothing_ready(stack, when):
    streams = sound_streams(stack.sound)
    check(streams == (0, 0), f"{when}: the sound server holds streams {streams} already")


def taken(stack):
    pid = stack.program.process.pid
    return memory(pid), rss_by_mapping(pid)


def stop_otboy(stack):
    # Armed and minimised, it is stopped as it stands.
    if stack.program is not None:
        stack.processes.stop(stack.program.process)
        stack.program = None
    stack.finish()


def otboy_memory_before(stack, settle):
    """otboy armed for two minutes ahead or more, its memory once minimised,
    taken before its first tick: nothing is made ready yet."""
    try:
        start_otboy(stack)
        arm_for(stack, minute_text(time.time() + 10 + 120))
        time.sleep(settle)
        nothing_ready(stack, "two minutes before its time")
        return taken(stack)
    finally:
        stop_otboy(stack)


def otboy_memory_across(stack, settle):
    """otboy armed in the minute two before its time, late enough that its first
    tick falls in the last minute: its memory before that tick, with nothing
    ready, then once the tick has made the file ready (its stream held paused at
    the sound server). Gives (before, ready, seconds from OK to ready)."""
    try:
        start_otboy(stack)
        at = next_arming(time.time())
        time.sleep(max(0.0, at - time.time()))
        clicked = arm_for(stack, minute_text(time.time() + 120))
        time.sleep(settle)
        check(minute_text(time.time()) == minute_text(clicked),
              "the memory before was not taken in the minute of OK")
        nothing_ready(stack, "two minutes before its time")
        before = taken(stack)
        wait_for("the file made ready at the tick in the last minute (a paused stream)",
                 lambda: (sound_streams(stack.sound) or (0, 0))[1] >= 1, TICK_S + 15, 0.1)
        ready_after = time.time() - clicked
        check(minute_text(time.time()) == minute_text(clicked + 60),
              "made ready outside the last minute")
        time.sleep(settle)
        return before, taken(stack), ready_after
    finally:
        stop_otboy(stack)


def floor_armed_memory(stack, floor, settle):
    """The floor alone on the same display, armed the same way."""
    display = stack.display
    env = dict(display.env)
    env.update(HOME=stack.home, LANG="C.UTF-8", LC_ALL="C.UTF-8", QT_QPA_PLATFORM="xcb",
               XDG_RUNTIME_DIR=os.path.join(stack.dir, "run", "runtime"),
               XDG_CONFIG_HOME=os.path.join(stack.home, ".config"),
               XDG_CACHE_HOME=os.path.join(stack.home, ".cache"), NO_AT_BRIDGE="1",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(stack.dir, "no-session-bus"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    process = stack.processes.start("floor", [floor], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
    try:
        found = []
        wait_for("the floor's window",
                 lambda: found.extend(display.find(FLOOR_TITLE)) or found, 30, 0.05)
        window = found[0]
        display.activate(window)
        display.key("ctrl+a", "BackSpace")
        display.type(minute_text(time.time() + 10 + 120))
        display.click(window, int(OK_CENTRE[0] * display.scale), int(OK_CENTRE[1] * display.scale))
        wait_for("the floor armed", lambda: display.title(window).startswith(FLOOR_TITLE + " armed")
                 and display.state(window) == "Iconic", 10)
        time.sleep(settle)
        return memory(process.pid), rss_by_mapping(process.pid)
    finally:
        stack.processes.stop(process)


def armed_memory(stacks, floor, rounds, across_rounds, settle, details):
    """{fmt: {"before": [...], "ready": [...], "floor": [...]}}: each format's
    program and the floor measured in turn, nothing else of theirs running, so
    that no page is shared. In the first `across_rounds` rounds the program is
    taken on both sides of its last minute's start; in the others before it
    only. Those and the floor's fill the wait for the part of a minute in which
    OK is clicked for the next one taken across."""
    results = {s.fmt: {"before": [], "ready": [], "floor": [], "across": []} for s in stacks}
    fillers = []
    for number in range(1, rounds + 1):
        for stack in stacks:
            fillers.append(("floor", stack, number))
            if number > across_rounds:
                fillers.append(("before", stack, number))
    across = [(stack, number) for number in range(1, across_rounds + 1) for stack in stacks]
    took = {"setup": 10.0, "floor": 8.0, "before": 15.0}  # first guesses, then the longest seen
    maps = {}

    def note(stack, number, what, values):
        details.write(f"memory round {number} {stack.fmt}, {what}: PSS {values['Pss']:.2f} MiB, "
                      f"RSS {values['Rss']:.2f} MiB, USS {values['Uss']:.2f} MiB\n")

    def filler(kind, stack, number):
        began = time.monotonic()
        try:
            if kind == "floor":
                mine, my_maps = floor_armed_memory(stack, floor, settle)
                what = "the floor armed, alone"
                maps.setdefault((stack.fmt, "floor"), my_maps)
            else:
                mine, my_maps = otboy_memory_before(stack, settle)
                what = "armed with the file two minutes before its time, alone"
                maps.setdefault((stack.fmt, "before"), my_maps)
            if mine:
                results[stack.fmt][kind].append(mine)
                note(stack, number, what, mine)
        except CaseFailure as failure:
            details.write(f"memory round {number} {stack.fmt}, {kind}: {failure}\n")
        took[kind] = max(took[kind], time.monotonic() - began)
        if kind == "before":
            took["setup"] = max(took["setup"], getattr(stack, "setup_s", 0.0))

    while across or fillers:
        if across:
            slack = next_arming(time.time() + took["setup"] + 2) - time.time() - took["setup"]
            if fillers and slack > took[fillers[0][0]] + 2:
                filler(*fillers.pop(0))
                continue
            stack, number = across.pop(0)
            try:
                before, ready, after_s = otboy_memory_across(stack, settle)
            except CaseFailure as failure:
                details.write(f"memory round {number} {stack.fmt}, across the last minute's "
                              f"start: {failure}\n")
                continue
            finally:
                took["setup"] = max(took["setup"], getattr(stack, "setup_s", 0.0))
            if before[0] and ready[0]:
                results[stack.fmt]["before"].append(before[0])
                results[stack.fmt]["ready"].append(ready[0])
                results[stack.fmt]["across"].append((before[0], ready[0]))
                maps.setdefault((stack.fmt, "before"), before[1])
                maps.setdefault((stack.fmt, "ready"), ready[1])
                note(stack, number, "armed with the file two minutes before its time, alone",
                     before[0])
                note(stack, number, f"the same in its last minute, the file made ready "
                     f"{after_s:.1f} s after OK", ready[0])
        else:
            filler(*fillers.pop(0))
        details.flush()
    for stack in stacks:
        before, ready, floor_maps = (maps.get((stack.fmt, k)) for k in ("before", "ready", "floor"))
        if before and floor_maps:
            details.write(f"memory {stack.fmt}: RSS above the floor's two minutes before: "
                          f"{mapping_difference(before, floor_maps)}\n")
        if before and ready:
            details.write(f"memory {stack.fmt}: RSS the last minute adds, the file ready: "
                          f"{mapping_difference(ready, before)}\n")
    return results


# ---------------------------------------------------------------------------
# The rounds


def plan_clicks(count, lead=4.0):
    """Moments (time.time()) for `count` OK clicks, OK_GAP_S apart, all in one
    minute, whose ticks (TICK_S after each) all fall in the next, with a second
    to spare on every side; and that next minute, the one to type. Armed in the
    minute before its time, each program makes its file ready at OK; its first
    tick is its alarm."""
    t = time.time() + lead
    while True:
        first, last = t, t + (count - 1) * OK_GAP_S
        minute = int((first - 1) // 60)
        if (int((last + 1) // 60) == minute and int((first + TICK_S - 1) // 60) == minute + 1
                and int((last + TICK_S + 1.5) // 60) == minute + 1):
            return [first + i * OK_GAP_S for i in range(count)], time.localtime(first + TICK_S)
        t += 0.5


def in_parallel(stacks, work):
    errors = {}

    def one(stack):
        try:
            work(stack)
        except Exception as error:  # noqa: BLE001 (reported with its stack)
            errors[stack.fmt] = error

    threads = [threading.Thread(target=one, args=(s,)) for s in stacks]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return errors


def heard_whole(stack):
    """The stack's file has sounded and had time to end, or its tick never came."""
    tick = stack.tick()
    if tick is None:
        return True
    onset = playback(stack.capture, tick - 0.5, FORMATS[stack.fmt][1])["onset"]
    return onset is not None and time.monotonic() > onset + FILE_S + 1.0


def one_round(stacks, details, label):
    """Every stack's alarm once; gives {fmt: sample or error text}."""
    results = {}
    errors = in_parallel(stacks, Stack.prepare)
    ready = [s for s in stacks if s.fmt not in errors]
    for fmt, error in errors.items():
        results[fmt] = f"not prepared: {error}"
    clicks, minute = plan_clicks(len(ready))
    text = time.strftime("%H:%M", minute)
    for fmt, error in in_parallel(ready, lambda stack: stack.type_time(text)).items():
        results[fmt] = f"time not typed: {error}"
    ready = [s for s in ready if s.fmt not in results]
    armed = []
    for stack, moment in zip(ready, clicks):
        delay = moment - time.time()
        if delay < 0:
            results[stack.fmt] = "typing took past the planned click"
            continue
        time.sleep(delay)
        try:
            stack.arm()
            armed.append(stack)
        except CaseFailure as failure:
            results[stack.fmt] = f"not armed: {failure}"
    if armed:
        last_tick = max(s.clicked for s in armed) + TICK_S
        time.sleep(max(0.0, last_tick - time.monotonic() + FILE_S + 2.0))
        # A file that comes late is still timed and heard whole, up to LATE_S after its tick.
        while time.monotonic() < last_tick + LATE_S and not all(heard_whole(s) for s in armed):
            time.sleep(0.5)
        # What the alarm built is given back once it is over: the memory 20 s after
        # the tone (which starts at the latest a second after the tick).
        time.sleep(max(0.0, last_tick + 1.0 + TONE_S + AFTER_ALARM_S - time.monotonic()))
        for stack in armed:
            stack.after_alarm = memory(stack.program.process.pid) if stack.program else None
    for stack in armed:
        ready = (f"made ready {stack.ready_after:.2f} s after OK" if stack.ready_after is not None
                 else "no paused stream at the sound server before the tick")
        details.write(f"{label} {stack.fmt}: {ready}\n")
        tick = stack.tick()
        if tick is None:
            results[stack.fmt] = "the main window was never restored"
            continue
        seen = playback(stack.capture, tick - 0.5, FORMATS[stack.fmt][1])
        events = "; ".join(f"{(t - stack.clicked):.3f} {what} {detail}"
                           for t, what, detail in stack.events)
        details.write(f"{label} {stack.fmt}: after OK: {events}\n")
        if seen["onset"] is None:
            results[stack.fmt] = f"the file's sound never reached the sink within {LATE_S:.0f} s of its tick"
            continue
        spans = [(round(a - tick, 3), round(b - tick, 3)) for a, b in seen["spans"]]
        gaps = [(round(a - tick, 3), round(b - tick, 3)) for a, b in seen["gaps"]]
        latency = (seen["onset"] - tick) * 1000
        details.write(f"{label} {stack.fmt}: tick {tick - stack.clicked:.3f} s after OK, file's "
                      f"sound {latency:.1f} ms after the tick; spans {spans}, gaps {gaps}\n")
        results[stack.fmt] = {"ms": latency, "spans": seen["spans"], "gaps": seen["gaps"],
                              "ready": stack.ready_after,
                              "after": getattr(stack, "after_alarm", None)}
    for stack in stacks:
        stack.finish()
    details.flush()
    return results


def text(values, decimals=1):
    if not values:
        return "-"
    v = sorted(values)
    n = len(v)
    median = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    if n == 1:
        return f"{median:.{decimals}f}"
    return f"{median:.{decimals}f} [{v[0]:.{decimals}f}-{v[-1]:.{decimals}f}]"


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def add_row(figure, *cells):
    line = "\t".join((figure + ROW_MARK,) + cells) + "\n"
    path = os.environ.get("OTBOY_BENCH_RESULTS")
    if not path:
        sys.stdout.write(line)
        return
    with open(path, "a", encoding="utf-8") as out:
        out.write(line)


def verdict(met):
    return "ran" if SMOKE else ("met" if met else "MISSED")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--otboy", required=True)
    parser.add_argument("--watch", required=True)
    parser.add_argument("--playbin", required=True)
    parser.add_argument("--floor", required=True, help="the bench's floor program")
    parser.add_argument("--display", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--details", default="/dev/stdout")
    parser.add_argument("--profile", metavar="DIR")
    parser.add_argument("--sound", choices=("pulseaudio", "pipewire"), default="pulseaudio",
                        help="each stack's sound server: PulseAudio, or PipeWire with "
                             "WirePlumber and pipewire-pulse (rows marked [PipeWire])")
    parser.add_argument("--memory-rounds", type=int, default=3, help="0: no memory rows")
    parser.add_argument("--ready-rounds", type=int, default=1,
                        help="of the memory rounds, those that also take the last minute, "
                             "the file ready (each waits for a minute's start)")
    args = parser.parse_args()
    global ROW_MARK
    ROW_MARK = " [PipeWire]" if args.sound == "pipewire" else ""
    if args.profile:
        os.makedirs(args.profile, exist_ok=True)
    formats = args.formats.split(",")
    unknown = [fmt for fmt in formats if fmt not in FORMATS]
    if unknown:
        parser.error(f"unknown formats {unknown}: choose from {', '.join(FORMATS)}")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.environ.pop("GST_REGISTRY", None)
    processes = Processes()
    details = open(args.details, "a", encoding="utf-8")
    stacks = []
    try:
        for index, fmt in enumerate(formats):
            stacks.append(Stack(fmt, args.display + index, args.work, args, processes))
        log(f"alarm stacks on displays {', '.join(s.display.name for s in stacks)}")
        if "MID" in formats:
            details.write(f"the MIDI file: one A4 (440 Hz) of {MIDI_INSTRUMENT}, held 2 s\n")
        # Each file's own lead-in before its sound (a WMA encoder's delay), decoded
        # offline: what no player can take away is not the program's.
        leads = lead_ins_ms({s.fmt: s.path for s in stacks},
                            {fmt: FORMATS[fmt][1] for fmt in formats})
        details.write("lead-in of each file, decoded offline, beyond the WAV file's: " +
                      ", ".join(f"{fmt} {ms:.1f} ms" for fmt, ms in leads.items()) + "\n")
        samples = {fmt: [] for fmt in formats}
        floors = {fmt: [] for fmt in formats}
        cold, cold_floor, failures = {}, {}, {fmt: [] for fmt in formats}

        if args.cold:
            for stack in stacks:
                stack.cache = os.path.join(args.work, "cold-cache", stack.fmt.lower())
            for fmt, result in one_round(stacks, details, "cold registry").items():
                cold[fmt] = result["ms"] if isinstance(result, dict) else result
            for stack in stacks:
                cache = os.path.join(args.work, "cold-cache", "floor-" + stack.fmt.lower())
                cold_floor[stack.fmt] = floor_run(stack, cache)
        # The registry built once before anything is timed.
        for stack in stacks:
            stack.warm()
            floor_run(stack, stack.cache)
        for number in range(1, args.runs + 1):
            for fmt, result in one_round(stacks, details, f"run {number}").items():
                if isinstance(result, dict):
                    samples[fmt].append(result)
                else:
                    failures[fmt].append(result)
                    details.write(f"run {number} {fmt}: {result}\n")
            for stack in stacks:
                floors[stack.fmt].append(floor_run(stack, stack.cache))
                details.write(f"run {number} {stack.fmt}: floor {floors[stack.fmt][-1]:.1f} ms "
                              f"from spawn\n")
            details.flush()

        wav = [r["ms"] for r in samples.get("WAV", [])]
        for fmt in formats:
            ms = [r["ms"] for r in samples[fmt]]
            # What the file's own encoding puts in front of its sound is no player's.
            lead = leads.get(fmt, 0.0)
            goal = f"<= 50 ms beyond its own lead-in of {lead:.0f} ms" if lead else "<= 50 ms"
            met = bool(ms) and not failures[fmt] and median(ms) - lead <= 50
            # A latency may be negative (the sound can reach the sink before the X server
            # sees the window mapped), and a few ms are noise: differences, never ratios.
            if fmt == "WAV":
                # The program's own cost: a WAV is the least any alarm needs.
                goal += ", <= a bare playbin"
                met = met and bool(floors[fmt]) and median(ms) <= median(floors[fmt])
            elif wav:
                over = median(ms) - lead - median(wav) if ms else float("inf")
                goal += f", <= WAV + {OVER_WAV_MS:.0f} ms (now {over:+.1f} ms)"
                met = met and over <= OVER_WAV_MS
            value = text(ms) + (f" ({len(failures[fmt])} failed)" if failures[fmt] else "")
            label = f"{fmt}, one organ note" if fmt == "MID" else fmt
            add_row(f"alarm latency, real program, {label}, armed in the minute before "
                    f"(ms, tick to sound)", value, text(floors[fmt]),
                    "-", goal, verdict(met))
            # Armed there, it makes its file ready at OK, TICK_S before the tick: seen
            # as the file's stream held paused at the sound server.
            ready = [r["ready"] for r in samples[fmt] if r["ready"] is not None]
            add_row(f"  {fmt} made ready at OK, {TICK_S:.0f} s before the tick "
                    f"(s after OK, a paused stream at the sound server)",
                    f"{len(ready)}/{len(samples[fmt])} runs, {text(ready, 2)}", "-", "-",
                    "every run", verdict(bool(samples[fmt]) and len(ready) == len(samples[fmt])))
        for fmt in formats:
            lengths = []
            bad = []
            tolerance = FORMATS[fmt][0]
            for number, r in enumerate(samples[fmt], start=1):
                spans, gaps = r["spans"], r["gaps"]
                length = spans[0][1] - spans[0][0]
                lengths.append(length)
                if len(spans) != 1:
                    bad.append(f"run {number}: {len(spans)} starts")
                if gaps:
                    bad.append(f"run {number}: {len(gaps)} gaps")
                if abs(length - FILE_S) > tolerance:
                    bad.append(f"run {number}: {length:.2f} s")
            value = (f"{len(samples[fmt]) - len({b.split(':')[0] for b in bad})}/"
                     f"{len(samples[fmt])} one playback of {text(lengths, 2)} s")
            if bad:
                details.write(f"ten plays at the sink, {fmt}: {'; '.join(bad)}\n")
            add_row(f"  ten plays at the sink, {fmt}", value, "-", "-",
                    f"one span of {FILE_S:.0f} s, no gap, no second start",
                    verdict(bool(lengths) and not bad))
        # What being armed with the file costs, as the program stands once minimised,
        # each program alone: a decoder, the media backend or the media window's
        # heap kept after it closed shows here. Two minutes before its time nothing
        # is ready; in its last minute the file is, and what that costs is shown
        # beside it.
        # A smoke run checks that the step runs, on the first format alone.
        memory_taken = {} if args.memory_rounds <= 0 else armed_memory(
            stacks[:1] if SMOKE else stacks, args.floor, 1 if SMOKE else args.memory_rounds,
            1 if SMOKE else min(args.ready_rounds, args.memory_rounds), 0.5 if SMOKE else 1.0,
            details)
        for fmt in formats:
            if fmt not in memory_taken:
                continue
            taken_here = memory_taken[fmt]
            # Tried with PLAY and STOP before COPI, as users do.
            for name, goal in (("PSS", 1.15), ("RSS", 1.10), ("USS", 1.30)):
                key = name.capitalize()
                theirs = [b[key] for b in taken_here["floor"]]
                before = [a[key] for a in taken_here["before"]]
                ratios = [a / b for a, b in zip(before, theirs)]
                add_row(f"  armed with the {fmt} file (tried), two minutes before its time, alone: "
                        f"{name} (MiB)", text(before, 2), text(theirs, 2),
                        text(ratios, 2) + "x" if ratios else "-", f"<= {goal:.2f}x floor",
                        verdict(bool(ratios) and median(ratios) <= goal))
                ready = [a[key] for a in taken_here["ready"]]
                ratios = [a / b for a, b in zip(ready, theirs)]
                added = [r[key] - b[key] for b, r in taken_here["across"]]
                value = text(ready, 2) + (f", +{text(added, 2)}" if added else "")
                add_row(f"    in its last minute, the file ready: {name} (MiB, + over "
                        f"two minutes before)", value, text(theirs, 2),
                        text(ratios, 2) + "x" if ratios else "-", "- (the cost of being ready)",
                        "-")
        for fmt in formats if memory_taken else []:
            after = [r["after"]["Uss"] for r in samples[fmt] if r.get("after")]
            armed_uss = [a["Uss"] for a in memory_taken.get(fmt, {}).get("before", [])]
            over = median(after) - median(armed_uss) if after and armed_uss else None
            add_row(f"  {fmt}: {AFTER_ALARM_S:.0f} s after the alarm's tone, USS (MiB; floor: "
                    f"armed with the file)", text(after, 2), text(armed_uss, 2),
                    f"{over:+.2f} MiB" if over is not None else "-", "<= armed + 1 MiB",
                    verdict(over is not None and over <= 1.0))
        for fmt in formats:
            if fmt in cold:
                value = cold[fmt] if isinstance(cold[fmt], str) else f"{cold[fmt]:.1f}"
                floor = f"{cold_floor[fmt]:.1f}" if fmt in cold_floor else "-"
                add_row(f"  apart: cold registry, {fmt} (ms, one run)", value, floor, "-", "-",
                        "-")
    finally:
        for stack in stacks:
            try:
                stack.finish()
            except Exception as error:  # noqa: BLE001
                log(f"{stack.fmt}: {error}")
        processes.stop_all()
        details.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
