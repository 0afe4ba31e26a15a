#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs one end-to-end case of otboy in a real window.

    run_case.py --otboy PATH --artifacts DIR [--slow] [--desktop gnome --xwayland-lib SO] CASE

The case runs inside the services it needs, each private to this run: the system
bus with its mocks (tests/support/system_bus.sh), the sound server
(tests/support/sound_server.sh) and, for a case with drives, a mount namespace
of its own. Screenshots, the mocks' logs and the program's output go to
DIR/CASE. --slow gives the program more time (a sanitizer build). The desktop
is openbox on Xvfb (with PulseAudio), or with --desktop gnome GNOME Shell on
Wayland with XWayland (with PipeWire, and a GDM stand-in on the system bus for
the lock screen); SO is the library that gives XWayland its display number.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

# The source tree stays as it is: no compiled modules beside the sources.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, HERE)

import cases  # noqa: E402
from app import App  # noqa: E402
from basics import (CaseFailure, EnvironmentFailure, FEW_CORES, Processes, left_behind,  # noqa: E402
                    log)
from bus import Bus  # noqa: E402
from display import Display  # noqa: E402
from gnome_display import GnomeDisplay  # noqa: E402
from program import Program, WindowWatch  # noqa: E402
from sound import Recorder  # noqa: E402


class Stack:
    """The services of one case and the program, stopped by close()."""

    def __init__(self, args, options):
        self.args = args
        self.options = options
        self.slow = args.slow
        # How late the program may be at a promised moment: more under the sanitizers and
        # on a machine of few cores.
        self.slack = 25 if args.slow else 12 if FEW_CORES else 8
        self.artifacts = args.artifacts
        self.work = tempfile.mkdtemp(prefix="otboy-e2e.")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.processes = Processes()
        self.program = None
        self.app = None
        self.recorder = None
        self.watch = None
        self.bus = Bus()
        self.extra_env = {}
        if options.get("sound") is False:
            # A sound server that is not there, and no starting of one on demand.
            config = os.path.join(self.work, "pulse-client.conf")
            with open(config, "w", encoding="utf-8") as out:
                out.write("autospawn = no\n")
            self.extra_env.update({"PULSE_SERVER": "unix:" + os.path.join(self.work, "no-server"),
                                   "PULSE_CLIENTCONFIG": config})
        self.display = None

    def start(self):
        if self.args.desktop == "gnome":
            self.display = GnomeDisplay(self.processes, self.work, self.args.xwayland_lib)
        else:
            self.display = Display(self.processes, self.work, dpi=self.options.get("dpi"))
        if self.options.get("sound"):
            self.recorder = Recorder(self.processes, os.path.join(self.work, "sink.raw"))
        self.watch = WindowWatch(self.display)

    def start_program(self):
        env = dict(self.extra_env)
        # One registry for every case: building it anew costs seconds.
        env["GST_REGISTRY"] = os.path.join(os.path.dirname(self.artifacts), "gst-registry.bin")
        if self.display.desktop == "gnome":
            # A program of the desktop's session: on its session bus, as a user's would be.
            env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        self.program = Program(self.processes, self.display, self.args.otboy, self.home,
                               self.work, env)
        self.app = App(self.display, self.program, self.artifacts, self.slow)
        self.app.listed = self.home
        main = self.app.main_window(timeout=60 if self.slow else 30)
        self.app.check_main_size(main)
        return main

    def keep_failure_evidence(self):
        if self.display is None:
            return
        try:
            self.display.screenshot_screen(os.path.join(self.artifacts, "failure-screen.png"))
        except Exception as error:  # the display may be what failed
            log(f"no screenshot of the failure: {error}")
        try:
            # Every window there is, mapped or not, with the window manager's view of it.
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.display.env,
                                  timeout=20, capture_output=True).stdout.decode(errors="replace")
            with open(os.path.join(self.artifacts, "failure-windows.txt"), "w",
                      encoding="utf-8") as out:
                out.write(tree)
                for window in self.display.xdotool("search", "--name", ".",
                                                   check_status=False).split():
                    props = subprocess.run(
                        ["xprop", "-id", window, "WM_NAME", "WM_STATE", "_NET_WM_STATE"],
                        env=self.display.env, timeout=20, capture_output=True)
                    out.write(f"\n{window}:\n{props.stdout.decode(errors='replace')}")
        except Exception as error:
            log(f"no list of the windows: {error}")
        if self.recorder is not None:
            # The sound as heard, for a listener.
            wav = os.path.join(self.artifacts, "sink.wav")
            subprocess.run(["sox", "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c",
                            "1", self.recorder.path, wav], capture_output=True, timeout=60)

    def close(self):
        if self.watch is not None:
            self.watch.close()
        self.bus.keep_logs(self.artifacts)
        for log_name in ("gnome-shell.log",):
            if os.path.exists(os.path.join(self.work, log_name)):
                shutil.copy(os.path.join(self.work, log_name), self.artifacts)
        if self.program is not None and os.path.exists(self.program.output_path):
            shutil.copy(self.program.output_path, self.artifacts)
        self.processes.stop_all()
        stray = left_behind(self.work)
        for pid, command in stray:
            log(f"left behind by the case: {pid} {command}")
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # A case may have taken the permissions away from its fixtures.
        subprocess.run(["chmod", "-R", "u+rwX", self.work], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)
        return not stray


def inner(args):
    function, options = cases.CASES[args.case]
    # A stop from outside (the test's timeout) still stops every service.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    status = 1
    stack = Stack(args, options)
    try:
        try:
            stack.start()
        except Exception as error:
            raise EnvironmentFailure(f"the desktop did not come up: {error}") from error
        function(stack)
        status = 0
    except EnvironmentFailure as failure:
        log(f"NOT RUN {args.case}: {failure} (no result of the program's)")
        status = NOT_RUN
    except CaseFailure as failure:
        log(f"FAILED {args.case}: {failure}")
    except Exception:
        log(f"FAILED {args.case} with an error in the test itself:\n{traceback.format_exc()}")
    finally:
        if status != 0:
            stack.keep_failure_evidence()
        if not stack.close() and status == 0:
            log(f"FAILED {args.case}: processes were left behind")
            status = 1
    if status == 0:
        log(f"PASSED {args.case} in {time.monotonic() - started:.0f} s")
    return status


# The exit status of a case that did not run because its desktop, sound server or bus did
# not come up (the status tests/support's wrappers give for the same).
NOT_RUN = 125


def outer(args):
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    status = run_once(args)
    if status == NOT_RUN:
        # Tried once more: the trouble was the machine's, not the program's. A failure
        # of the program (any other status) is never tried again.
        first = args.artifacts + ".first-try"
        shutil.rmtree(first, ignore_errors=True)
        os.rename(args.artifacts, first)
        os.makedirs(args.artifacts)
        log(f"{args.case}: its desktop or services did not come up (see {first}): "
            "trying the case once more")
        status = run_once(args)
        if status == NOT_RUN:
            log(f"FAILED {args.case}: its desktop or services did not come up twice")
    return status


def run_once(args):
    function, options = cases.CASES[args.case]
    del function
    command = []
    if options.get("mounts"):
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0:
            command += ["unshare", "-m", "--propagation", "private", "--", "env",
                        "OTBOY_E2E_MOUNTS=1"]
        else:
            log("no mount namespace here: the drive part of the case is left out")
    gnome = args.desktop == "gnome"
    if gnome:
        # GNOME's sound server, on the session bus the shell joins.
        command.append(os.path.join(SUPPORT, "pipewire_server.sh"))
    elif options.get("sound"):
        command.append(os.path.join(SUPPORT, "sound_server.sh"))
    bus = options.get("bus")
    if gnome:
        # The shell wants logind on the system bus, and GDM there to offer its lock screen.
        bus = list(bus or [])
        if "--logind" not in bus:
            bus.append("--logind")
        bus.append("--template=" + os.path.join(SUPPORT, "gdm_mock.py"))
    if bus is not None:
        command += [os.path.join(SUPPORT, "system_bus.sh"), *bus, "--"]
    command += [sys.executable, os.path.abspath(__file__), "--inner", "--otboy", args.otboy,
                "--artifacts", args.artifacts, "--desktop", args.desktop, args.case]
    if args.xwayland_lib:
        command += ["--xwayland-lib", args.xwayland_lib]
    if args.slow:
        command.append("--slow")
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    signal.signal(signal.SIGTERM, lambda *_: child.terminate())
    return child.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--otboy", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--slow", action="store_true")
    parser.add_argument("--desktop", choices=("openbox", "gnome"), default="openbox")
    parser.add_argument("--xwayland-lib", default="")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("case", choices=sorted(cases.CASES))
    args = parser.parse_args()
    args.otboy = os.path.abspath(args.otboy)
    args.artifacts = os.path.abspath(os.path.join(args.artifacts, args.case)) \
        if not args.inner else os.path.abspath(args.artifacts)
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
