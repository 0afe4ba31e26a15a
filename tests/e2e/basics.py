# SPDX-License-Identifier: MIT
"""What every end-to-end case leans on: failing a case, the log, waiting, and the
processes a case starts (each stopped by `Stack.close()`, also when the case fails half-way)."""

import os
import re
import signal
import subprocess
import time


class CaseFailure(Exception):
    """What the case saw differs from what a user or a peer service should see."""


def log(message):
    now = time.time()
    stamp = time.strftime("%H:%M:%S", time.localtime(now))
    print(f"[{stamp}.{int(now * 1000) % 1000:03d}] {message}", flush=True)


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


# On a machine of two or three cores a desktop, a sound server and the program share them:
# what must come "soon" is given longer before the case calls it missing. The bounds a
# case checks on the program's own timing are checked apart (check()) and stay as they are.
FEW_CORES = len(os.sched_getaffinity(0)) < 4
PATIENCE = 2.0 if FEW_CORES else 1.0


def wait_for(what, predicate, timeout, interval=0.1):
    """Polls until `predicate()` gives a true value and returns that value."""
    timeout *= PATIENCE
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CaseFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Processes:
    """Every process a case starts, each in a session of its own, so that its
    whole group can be ended at the close."""

    def __init__(self):
        self._started = []
        self._afterwards = []

    def after_stop(self, callback):
        """`callback()` runs once every process has been stopped (a display's
        files that a killed server could not remove itself)."""
        self._afterwards.append(callback)

    def start(self, name, argv, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self._started.append((name, process))
        return process

    def stop(self, process, grace=3.0):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # The group may outlive its leader (a helper the leader started).
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            log(f"process {process.pid} did not end")

    def stop_all(self):
        for _, process in reversed(self._started):
            self.stop(process)
        self._started.clear()
        for callback in self._afterwards:
            callback()
        self._afterwards.clear()


def left_behind(marker):
    """Processes whose environment names `marker` (a case's folder): started, maybe
    indirectly, by what a case ran, and still there."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker.encode() not in environ.read():
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                found.append((int(entry), cmdline.read().replace(b"\0", b" ").decode(
                    errors="replace").strip()))
        except OSError:  # gone, or not ours to read
            continue
    return found


# The harness's own questions to the X server and the sound server: asked once more
# when the first asking hangs (a loaded machine), since asking twice changes nothing.
QUERIES = {"xprop", "xwininfo", "xdpyinfo", "pactl", "import"}


class EnvironmentFailure(CaseFailure):
    """What the case needs besides the program (its desktop, its sound server)
    did not come up: no result of the program's."""


def run(argv, env=None, timeout=20, check_status=True, input_bytes=None):
    setting_x_property = argv[0] == "xprop" and "-set" in argv
    attempts = 2 if argv[0] in QUERIES and not setting_x_property else 1
    for attempt in range(attempts):
        try:
            result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout,
                                    input=input_bytes)
            break
        except subprocess.TimeoutExpired:
            if attempt + 1 == attempts:
                raise CaseFailure(f"{' '.join(argv)} gave no answer within {timeout:.0f} s"
                                  + (" twice" if attempts > 1 else "")) from None
            log(f"{argv[0]} gave no answer within {timeout:.0f} s: asking once more")
    if check_status and result.returncode != 0:
        raise CaseFailure(f"{' '.join(argv)} failed ({result.returncode}): "
                          f"{result.stderr.decode(errors='replace').strip()}")
    return result


def ere_escape(text):
    """`text` as a POSIX extended regular expression that matches it literally."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)
