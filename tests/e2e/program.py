# SPDX-License-Identifier: MIT
"""The otboy program under test: started, watched and stopped."""

import os
import shutil
import subprocess
import time

from basics import CaseFailure, log, run
from display import ARMED_CAPTION, MAIN_CAPTION, MEDIA_CAPTION


def without_file_override(argv):
    """As root, the program would read folders whose permissions forbid it: run it
    without the capabilities that override file permissions, as a user runs it."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return argv
    drop = "-dac_override,-dac_read_search"
    return ["setpriv", f"--inh-caps={drop}", f"--bounding-set={drop}", "--", *argv]


class Program:
    def __init__(self, processes, display, otboy, home, work_dir, extra_env=None):
        env = dict(display.env)
        env.update({
            "HOME": home,
            "LANG": os.environ.get("OTBOY_E2E_LANG", "C.UTF-8"),
            "LC_ALL": os.environ.get("OTBOY_E2E_LANG", "C.UTF-8"),
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": os.path.join(work_dir, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "NO_AT_BRIDGE": "1",
        })
        # No session bus: without an address, a D-Bus client on an X display would
        # start one of its own that outlives the case.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(work_dir, "no-session-bus")
        if extra_env:
            env.update(extra_env)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self._processes = processes
        self._display = display
        self.output_path = os.path.join(work_dir, "otboy.log")
        self.process = processes.start("otboy", without_file_override([otboy]), env=env,
                                       stdout=open(self.output_path, "wb"),
                                       stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def output(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as out:
            return out.read()

    def ensure_alive(self):
        if not self.alive():
            raise CaseFailure(f"otboy ended with status {self.process.returncode}:\n"
                              + self.output()[-4000:])

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure(f"otboy did not end within {timeout:.0f} s") from None


class WindowWatch:
    """Notes every visible window other than the program's two, such as a
    message box, with the time it was first seen."""

    def __init__(self, display):
        import threading

        self._display = display
        self._stop = threading.Event()
        self._known = {}
        self.unexpected = []  # [(time, window, title)]
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _expected(self, title):
        return title in (MAIN_CAPTION, MEDIA_CAPTION) or title.startswith(ARMED_CAPTION + " ")

    def _kind(self, window):
        return run(["xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"], env=self._display.env,
                   check_status=False).stdout.decode().strip()

    def _watch(self):
        while not self._stop.is_set():
            try:
                titles = self._display.visible_titles()
            except Exception:  # the display is going away
                titles = {}
            for window, title in titles.items():
                if self._expected(title) or window in self._known:
                    continue
                info = run(["xwininfo", "-id", str(window)], env=self._display.env,
                           check_status=False)
                # One that went away while being looked at is looked at again next
                # time if it is still there.
                if info.returncode != 0 or b"IsViewable" not in info.stdout:
                    continue
                self._known[window] = title
                if b"Override Redirect State: yes" not in info.stdout and title:
                    self.unexpected.append((time.time(), window, title))
                    log(f"window {window} appeared: {title!r} {self._kind(window)}")
            self._stop.wait(0.25)

    def close(self):
        self._stop.set()
        self._thread.join(5)
