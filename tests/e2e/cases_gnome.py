# SPDX-License-Identifier: MIT
"""End-to-end cases for GNOME Shell alone: the program straight on Wayland."""

import os
import time

from basics import check, log, wait_for
from display import MAIN_CAPTION
from program import Program
from steps import ALL_MOCKS

WAYLAND_CLIENT = 0  # Meta.WindowClientType.WAYLAND


def wayland_start(s):
    """QT_QPA_PLATFORM=wayland otboy, as the README offers: the main window shows,
    a Wayland window of the shell's, beside a box saying the window cannot come back by
    itself here (and a trail line); the box closes alone, and closing the main window
    ends the program."""
    env = dict(s.extra_env, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=s.display.wayland_display,
               XDG_RUNTIME_DIR=s.display.runtime_dir)
    s.program = Program(s.processes, s.display, s.args.otboy, s.home, s.work, env)
    script = ("global.get_window_actors().filter(a => a.visible && a.meta_window.get_frame_rect()"
              f".width > 0).map(a => a.meta_window).filter(w => w.title === {MAIN_CAPTION!r})"
              ".map(w => w.get_client_type())")

    def shown():
        s.program.ensure_alive()
        return s.display.call_script(script)

    kinds = wait_for("the main window on Wayland", shown, 30)
    log(f"the main window's client types: {kinds}")
    check(kinds == [WAYLAND_CLIENT], f"the main window is no Wayland window: {kinds}")

    # Said at start: a trail line, and a box beside the main window that the user closes.
    line = wait_for("the trail's line at start", lambda: [
        l for l in s.program.output().splitlines() if " desktop: runs straight on Wayland" in l],
        10)
    log(f"trail: {line[0]}")
    check(len(line) == 1 and "QT_QPA_PLATFORM=xcb otboy" in line[0],
          f"the line does not say how to run on XWayland: {line}")
    box_script = ("global.get_window_actors().map(a => a.meta_window)"
                  ".filter(w => w.title === 'otboy').map(w => w.get_client_type())")
    boxes = wait_for("the box telling of Wayland", lambda: s.display.call_script(box_script), 10)
    check(boxes == [WAYLAND_CLIENT], f"the box is not one Wayland window: {boxes}")
    time.sleep(1.0)  # their first pictures on screen
    s.display.screenshot_screen(os.path.join(s.artifacts, "01-gnome-wayland-main.png"))
    s.display.eval("global.get_window_actors().map(a => a.meta_window)"
                   ".filter(w => w.title === 'otboy')"
                   ".forEach(w => w.delete(global.get_current_time())); true")
    wait_for("the box closed", lambda: s.display.call_script(box_script) == [], 10)
    s.program.ensure_alive()
    check(s.display.call_script(script) == [WAYLAND_CLIENT], "the main window went with the box")
    log("the box closed, the main window stays")
    # The shell's close box does this.
    s.display.eval("global.get_window_actors().map(a => a.meta_window)"
                   f".filter(w => w.title === {MAIN_CAPTION!r})"
                   ".forEach(w => w.delete(global.get_current_time())); true")
    status = s.program.wait_exit(20)
    check(status == 0, f"otboy ended with status {status}")
    log("closed by the shell, otboy ended with status 0")


CASES = {
    "wayland_start": (wayland_start, {"bus": ALL_MOCKS, "sound": True}),
}
