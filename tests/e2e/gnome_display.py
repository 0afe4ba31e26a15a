# SPDX-License-Identifier: MIT
"""GNOME Shell as the desktop of a case: a real GNOME Shell, headless on Wayland,
with XWayland on a display number of its own, on the session bus the case's
PipeWire runs on and the private system bus with its mocks. The program runs as
an X client of XWayland; the shell frames it, minimises and restores it, locks
the screen. Input goes through the shell's own virtual devices, as a user's
keyboard and mouse would; window state comes from the shell (Eval) or X."""

import glob
import json
import os
import subprocess
import time

from basics import CaseFailure, check, log, run, wait_for
from display import Display, free_display_number, remove_x_files

SCREEN = (1280, 1024)

# Installed once into the shell: virtual input devices, and what a case asks of
# the shell's windows. Eval gives each result as JSON.
HELPERS = r"""
(function () {
  const Clutter = imports.gi.Clutter;
  const GLib = imports.gi.GLib;
  const Main = imports.ui.main;
  const seat = Clutter.get_default_backend().get_default_seat();
  const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
  const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
  const now = () => GLib.get_monotonic_time();
  // As the openbox cases have it: a window is where it belongs as soon as it is back.
  imports.gi.St.Settings.get().inhibit_animations();
  const actorOf = id => global.get_window_actors()
    .find(a => a.meta_window.get_description().startsWith('0x' + id.toString(16)));
  const byId = id => { const a = actorOf(id); return a ? a.meta_window : null; };
  global._otboy = {
    press(x, y, button) {
      pointer.notify_absolute_motion(now(), x, y);
      pointer.notify_button(now(), button, Clutter.ButtonState.PRESSED);
      return true;
    },
    release(button) {
      pointer.notify_button(now(), button, Clutter.ButtonState.RELEASED);
      return true;
    },
    move(x, y) {
      pointer.notify_absolute_motion(now(), x, y);
      return true;
    },
    keys(combos) {
      for (const combo of combos) {
        const held = combo.map(name => Clutter['KEY_' + name] ?? Clutter.unicode_to_keysym(name.codePointAt(0)));
        for (const key of held) keyboard.notify_keyval(now(), key, Clutter.KeyState.PRESSED);
        for (const key of held.reverse()) keyboard.notify_keyval(now(), key, Clutter.KeyState.RELEASED);
      }
      return true;
    },
    window(id) {
      const w = byId(id);
      if (!w) return null;
      const r = w.get_frame_rect();
      return ({title: w.title, decorated: w.decorated, minimized: w.minimized,
        type: w.window_type, canClose: w.can_close(), canMinimize: w.can_minimize(),
        canMaximize: w.can_maximize(), skipTaskbar: w.skip_taskbar,
        frame: [r.x, r.y, r.width, r.height], hasFocus: w.has_focus(),
        onScreen: actorOf(id).visible && actorOf(id).is_mapped() && !w.minimized});
    },
    tasklist() {
      // The windows the shell's window switcher (Alt+Tab) offers.
      const display = global.display;
      return display.get_tab_list(0, null).map(w => w.title);
    },
    ready() {
      return !Main.layoutManager._startingUp;
    },
  };
  return 'ok';
})()
"""


class GnomeDisplay(Display):
    """GNOME Shell (Wayland, XWayland) with the same reading of windows as the
    openbox display: the X tools work on XWayland's windows."""

    desktop = "gnome"

    def __init__(self, processes, work_dir, preload, dpi=None):
        check(dpi is None, "GNOME Shell runs at 96 DPI here")
        self._processes = processes
        self.scale = 1.0
        self._work = work_dir
        self._seen = {}  # window: when a click first found it on screen
        check(os.environ.get("DBUS_SESSION_BUS_ADDRESS"), "no session bus for the desktop")
        for attempt in range(5):
            # XWayland takes this number and the next (for the shell's own X services).
            number = free_display_number(count=2)
            try:
                self._start_shell(work_dir, preload, number)
                break
            except CaseFailure as failure:
                log(f"GNOME Shell on :{number}: {failure}")
                self._processes.stop(self.shell)
                remove_x_files(number)
                remove_x_files(number + 1)
                if attempt == 4:
                    raise
        self.env = dict(os.environ, DISPLAY=self.name, XAUTHORITY=self._xauthority)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.eval(HELPERS)
        wait_for("the shell started up", lambda: self.call("ready()"), 30)
        # The shell starts in the overview; a user's desktop shows the windows.
        self.eval("imports.ui.main.overview.hide(); ''")
        wait_for("the overview hidden",
                 lambda: self.eval("imports.ui.main.overview.visible") == "false", 10)
        log(f"display {self.name} with GNOME Shell {self._wayland}")

    def _start_shell(self, work_dir, preload, number):
        runtime = os.path.join(work_dir, "desktop-runtime")
        home = os.path.join(work_dir, "desktop-home")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.makedirs(home, exist_ok=True)
        self._runtime = runtime
        self._wayland = f"wayland-otboy-{number}"
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
                   LD_PRELOAD=preload, OTBOY_XWAYLAND_DISPLAY=str(number))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        # XWayland dies with the shell and leaves its lock and socket behind.
        self._processes.after_stop(lambda: [remove_x_files(n) for n in (number, number + 1)])
        self.shell = self._processes.start(
            "gnome-shell",
            ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
             f"{SCREEN[0]}x{SCREEN[1]}", "--wayland-display", self._wayland, "--unsafe-mode"],
            env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work_dir, "gnome-shell.log"), "ab"))
        self.name = f":{number}"

        def xwayland_up():
            check(self.shell.poll() is None, "gnome-shell ended (see gnome-shell.log)")
            found = glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*"))
            if not found or not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return False
            self._xauthority = found[0]
            env = dict(os.environ, DISPLAY=self.name, XAUTHORITY=found[0])
            try:
                return run(["xdpyinfo"], env=env, check_status=False).returncode == 0
            except CaseFailure:  # it hung: a shell still starting on a loaded machine
                return False

        wait_for(f"XWayland on :{number}", xwayland_up, 60, 0.1)

        def shell_answers():
            check(self.shell.poll() is None, "gnome-shell ended (see gnome-shell.log)")
            return self._gdbus_eval("'up'", check_status=False) == '"up"'

        wait_for("the shell on the session bus", shell_answers, 60, 0.1)

    # -- the shell ----------------------------------------------------------

    def _shell(self, path, interface):
        import dbus  # only the GNOME cases need it

        if getattr(self, "_session", None) is None:
            self._session = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        return dbus.Interface(self._session.get_object("org.gnome.Shell", path), interface)

    def _gdbus_eval(self, script, check_status=True):
        import dbus

        try:
            ok, text = self._shell("/org/gnome/Shell", "org.gnome.Shell").Eval(script, timeout=20)
        except dbus.exceptions.DBusException as error:
            if check_status:
                raise CaseFailure(f"the shell's Eval failed: {error}") from None
            return None
        if not ok:
            if check_status:
                raise CaseFailure(f"the shell's Eval failed: {text}")
            return None
        return str(text)

    def eval(self, script):
        """What the script gives, as the shell prints it (JSON for our helpers)."""
        return self._gdbus_eval(script)

    def call_script(self, script):
        """A script's result, decoded."""
        return json.loads(self.eval(script))

    @property
    def wayland_display(self):
        return self._wayland

    @property
    def runtime_dir(self):
        return self._runtime

    def call(self, expression):
        """One of our helpers' results, decoded."""
        return json.loads(self.eval(f"global._otboy.{expression}"))

    def shell_window(self, window):
        """The shell's view of an X window: title, decorated, minimized, type, frame ..."""
        return self.call(f"window({int(window)})")

    def tab_list(self):
        return self.call("tasklist()")

    def lock_screen(self):
        self.eval("imports.ui.main.screenShield.lock(false); ''")
        wait_for("the screen locked",
                 lambda: self.eval("imports.ui.main.screenShield.locked") == "true", 10)

    def unlock_screen(self):
        self.eval("imports.ui.main.screenShield.deactivate(false); ''")
        wait_for("the screen unlocked",
                 lambda: self.eval("imports.ui.main.screenShield.locked") == "false", 10)

    # -- what differs from openbox ------------------------------------------

    def visible_titles(self):
        # The shell's own X windows (a 1x1 one off screen) are no window of a program.
        return {window: title for window, title in super().visible_titles().items()
                if title != "gnome-shell" and "mutter" not in title}

    def frame(self, window):
        """The frame as the shell has it: what it draws, shadows left out."""
        seen = self.shell_window(window)
        check(seen is not None, f"the shell knows no window {window}")
        return tuple(seen["frame"])

    def _click_at(self, x, y):
        # Pressed and released a moment apart, as a finger does.
        self.call(f"press({x}, {y}, 1)")
        time.sleep(0.03)
        self.call("release(1)")

    def _at(self, window, x, y):
        left, top, _, _ = self.geometry(window)
        return left + x, top + y

    def click(self, window, x, y, double=False):
        # XWayland maps a window before the shell shows it (a slow program's first
        # picture comes late): a click before then would land on the desktop.
        wait_for(f"window {window} on the shell's screen",
                 lambda: (self.shell_window(window) or {}).get("onScreen"), 20)
        # A program under the sanitizers is slow to take its first input: the
        # first click into a window waits a moment after it is seen on screen.
        first_seen = self._seen.setdefault(window, time.monotonic())
        time.sleep(max(0.0, first_seen + 0.5 - time.monotonic()))
        sx, sy = self._at(window, x, y)
        self._click_at(sx, sy)
        if double:
            time.sleep(0.1)
            self._click_at(sx, sy)
        # The shell hands the click to XWayland, and XWayland to the program.
        time.sleep(0.05)

    def double_click_at(self, x, y):
        self._click_at(x, y)
        time.sleep(0.08)
        self._click_at(x, y)

    def click_close_box(self, window):
        # Adwaita's close box: the right end of the title bar, as tall as the bar.
        left, top, width, _ = self.frame(window)
        client_left, client_top, _, _ = self.geometry(window)
        bar = client_top - top
        check(bar > 0, f"the window has no title bar ({bar} px)")
        self._click_at(left + width - bar // 2 - 1, top + bar // 2)

    def focused(self, window):
        # The shell's own view: keys from its virtual keyboard go where it puts the focus.
        return bool((self.shell_window(window) or {}).get("hasFocus"))

    def key(self, *keys):
        for combo in keys:
            names = [KEY_NAMES.get(part.lower(), part) for part in combo.split("+")]
            self.call(f"keys({json.dumps([names])})")
            time.sleep(0.06)

    def type(self, text):
        for character in text:
            self.call(f"keys({json.dumps([[character]])})")
            time.sleep(0.06)

    def screenshot(self, window, path):
        """A picture of the window with its frame, taken by the shell."""
        left, top, width, height = self.frame(window)
        ok, _ = self._shell("/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot") \
            .ScreenshotArea(left, top, width, height, False, path, timeout=30)
        check(ok, f"the shell took no screenshot of {window}")
        log(f"screenshot {path}")

    def screenshot_screen(self, path):
        self._shell("/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot") \
            .Screenshot(False, False, path, timeout=30)


# xdotool's key names as Clutter spells them.
KEY_NAMES = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L", "super": "Super_L",
             "return": "Return", "tab": "Tab", "home": "Home", "down": "Down", "up": "Up",
             "backspace": "BackSpace", "escape": "Escape", "space": "space"}
