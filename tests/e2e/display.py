# SPDX-License-Identifier: MIT
"""The private X display with a window manager, and what the cases read off the
program's windows: where the controls are, their captions, ticks and highlighted rows."""

import os
import random
import re
import select
import socket
import subprocess
import time

import numpy as np

from basics import CaseFailure, check, ere_escape, log, run, wait_for


TWIPS_PER_PIXEL = 15  # at the 96 DPI that Xvfb reports for its default screen


# Test displays take their numbers at random from here, never the lowest free one:
# a display of this machine's own (or another case's) is never met by chance.
HIGH_DISPLAYS = range(300, 900)


def free_display_number(count=1):
    """A display number picked at random from the high range whose `count`
    numbers from it on are all free (no lock file, no socket)."""
    for _ in range(200):
        number = random.choice(HIGH_DISPLAYS[:len(HIGH_DISPLAYS) - count + 1])
        if all(not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}")
               for n in range(number, number + count)):
            return number
    raise CaseFailure("no free display number in the high range")


def remove_x_files(number):
    """Removes display `number`'s lock and socket once the server that held them
    is gone: an X server ended by SIGKILL (XWayland with its shell, say) leaves
    them, and over many runs stale ones would fill the high range."""
    lock = f"/tmp/.X{number}-lock"
    try:
        with open(lock, encoding="ascii") as held:
            holder = int(held.read().strip() or "0")
    except (OSError, ValueError):
        holder = 0
    if holder > 0:
        try:
            os.kill(holder, 0)
            return  # still served: not ours to take away
        except ProcessLookupError:
            pass
        except PermissionError:
            return
    socket_path = f"/tmp/.X11-unix/X{number}"
    if os.path.exists(socket_path):
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(socket_path)
            return  # a server answers there (another run's, taken since)
        except OSError:
            pass
        finally:
            probe.close()
    for path in (lock, socket_path):
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        except OSError as error:
            log(f"could not remove {path}: {error}")


class Display:
    """Xvfb with openbox, so that windows get real frames and minimising and
    restoring are done by a window manager. On a display number picked at random
    from a high range, or on the display `number` a caller chose."""

    desktop = "openbox"

    def __init__(self, processes, work_dir, dpi=None, number=None):
        self._processes = processes
        # Device pixels per design pixel (96 DPI): 1.5 at 144 DPI, where Qt scales.
        self.scale = (dpi or 96) / 96
        if number is not None:
            self.name = self._start_xvfb(work_dir, number)
        else:
            # Another run may take a number between the look and the start: then another one.
            for attempt in range(5):
                try:
                    self.name = self._start_xvfb(work_dir, free_display_number())
                    break
                except CaseFailure:
                    if attempt == 4:
                        raise
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("XAUTHORITY", None)
        self._start_window_manager(work_dir, dpi)

    def _start_xvfb(self, work_dir, number):
        socket_path = f"/tmp/.X11-unix/X{number}"
        check(not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(socket_path),
              f"display :{number} is taken: choose another")
        # Xvfb writes the number to the pipe once it takes connections.
        read_end, write_end = os.pipe()
        self.xvfb = self._processes.start(
            "Xvfb",
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1024x768x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work_dir, "xvfb.log"), "wb"))
        os.close(write_end)
        self._processes.after_stop(lambda: remove_x_files(number))
        written = b""
        deadline = time.monotonic() + 30
        try:
            while not written.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                check(remaining > 0 and self.xvfb.poll() is None, f"Xvfb did not start on :{number}")
                ready, _, _ = select.select([read_end], [], [], remaining)
                if ready:
                    chunk = os.read(read_end, 16)
                    check(chunk, f"Xvfb did not start on :{number}")
                    written += chunk
        finally:
            os.close(read_end)
        return ":" + written.decode().strip()

    def _start_window_manager(self, work_dir, dpi):
        if dpi:
            # What a desktop's settings tell programs (xrdb -merge would do the same).
            run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                 f"Xft.dpi:\t{dpi}\n"], env=self.env)
        wm_home = os.path.join(work_dir, "wm-home")
        config = os.path.join(wm_home, ".config", "openbox")
        os.makedirs(config, exist_ok=True)
        # The stock set-up, without the animation of minimising: a window is where
        # it belongs as soon as it is back.
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as stock:
            rc = stock.read().replace("<animateIconify>yes</animateIconify>",
                                      "<animateIconify>no</animateIconify>")
        with open(os.path.join(config, "rc.xml"), "w", encoding="utf-8") as ours:
            ours.write(rc)
        self.openbox = self._processes.start(
            "openbox", ["openbox", "--sm-disable"],
            env=dict(self.env, HOME=wm_home, XDG_CONFIG_HOME=os.path.join(wm_home, ".config")),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work_dir, "openbox.log"), "wb"))
        wait_for("the window manager", self._manager_running, 30)
        log(f"display {self.name} with openbox")

    def _manager_running(self):
        check(self.openbox.poll() is None, "openbox ended")
        result = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                     check_status=False)
        return b"window id" in result.stdout

    def xdotool(self, *args, timeout=20, check_status=True):
        return run(["xdotool", *args], env=self.env, timeout=timeout,
                   check_status=check_status).stdout.decode()

    def find(self, title, visible=True):
        """Ids of the windows with exactly this title (visible ones only unless told)."""
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        args += ["--name", "^" + ere_escape(title) + "$"]
        out = self.xdotool(*args, check_status=False)
        return [int(line) for line in out.split()]

    def find_prefix(self, prefix, visible=True):
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        args += ["--name", "^" + ere_escape(prefix)]
        out = self.xdotool(*args, check_status=False)
        return [int(line) for line in out.split()]

    def visible_titles(self):
        """The titles of every visible named window."""
        out = self.xdotool("search", "--onlyvisible", "--name", ".", check_status=False)
        titles = {}
        for line in out.split():
            name = self.xdotool("getwindowname", line, check_status=False).rstrip("\n")
            titles[int(line)] = name
        return titles

    def override_redirect(self, window):
        """Whether the window passes by the window manager: a list dropped down, a
        tooltip; never a message box."""
        out = run(["xwininfo", "-id", str(window)], env=self.env, check_status=False).stdout
        return b"Override Redirect State: yes" in out

    def popup_count(self):
        """How many of the program's windows that pass by the window manager are open."""
        out = self.xdotool("search", "--onlyvisible", "--class", "otboy", check_status=False)
        return sum(1 for line in out.split() if self.override_redirect(int(line)))

    def title(self, window):
        return self.xdotool("getwindowname", str(window)).rstrip("\n")

    def state(self, window):
        """"Normal", "Iconic" or "Withdrawn", as the window manager keeps it."""
        out = run(["xprop", "-id", str(window), "WM_STATE"], env=self.env,
                  check_status=False).stdout.decode()
        found = re.search(r"window state: (\w+)", out)
        return found.group(1) if found else "Withdrawn"

    def geometry(self, window):
        out = run(["xwininfo", "-id", str(window)], env=self.env).stdout.decode()

        def number(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))

        return (number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                number("Height"))

    def frame(self, window):
        """Left, top, width and height of the window with the frame the window
        manager put around it."""
        left, top, width, height = self.geometry(window)
        out = run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=self.env,
                  check_status=False).stdout.decode()
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
        l, r, t, b = (int(n) for n in found.groups()) if found else (0, 0, 0, 0)
        return left - l, top - t, width + l + r, height + t + b

    def atoms(self, window, prop):
        """The atom names of a window's property (_NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS)."""
        out = run(["xprop", "-id", str(window), prop], env=self.env,
                  check_status=False).stdout.decode()
        found = re.search(r"=\s*(.*)", out)
        return [a.strip() for a in found.group(1).split(",") if a.strip()] if found else []

    def xprop_text(self, window, prop):
        """The property as xprop prints it, without its name: empty when there is none."""
        out = run(["xprop", "-id", str(window), prop], env=self.env,
                  check_status=False).stdout.decode()
        return out.partition("=")[2] if "=" in out else ""

    def screen_size(self):
        out = run(["xwininfo", "-root"], env=self.env).stdout.decode()
        return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
                int(re.search(r"Height:\s+(\d+)", out).group(1)))

    def click(self, window, x, y, double=False):
        args = ["mousemove", "--window", str(window), str(x), str(y), "click"]
        if double:
            args += ["--repeat", "2", "--delay", "120"]
        self.xdotool(*args, "1")

    def double_click_at(self, x, y):
        """A double click at a place of the screen (a title bar, say)."""
        self.xdotool("mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")

    def click_close_box(self, window):
        """A click on the close box of the window's title bar (openbox's stock theme
        puts it at the right end)."""
        left, top, width, _ = self.frame(window)
        self.xdotool("mousemove", str(left + width - 12), str(top + 10), "click", "1")

    def close_by_keyboard(self, window):
        """Alt+F4 with the window active: the window manager's shortcut."""
        self.activate(window)
        self.key("alt+F4")

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", str(window), timeout=30)

    def focused(self, window):
        """The window has the keyboard: keys sent now reach it."""
        active = self.xdotool("getactivewindow", check_status=False).strip()
        return active == str(window)

    def pixels(self, window):
        """The window's client area as an array of rows of RGB pixels."""
        data = run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"], env=self.env,
                   timeout=30).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        check(header is not None, "import gave no picture")
        width, height = int(header.group(1)), int(header.group(2))
        check(header.group(3) == b"255", "import gave more than 8 bits a sample")
        body = np.frombuffer(data[header.end():header.end() + width * height * 3], dtype=np.uint8)
        return body.reshape(height, width, 3)

    def screenshot(self, window, path):
        """A picture of the window with its frame, title bar included."""
        run(["import", "-silent", "-frame", "-window", str(window), path], env=self.env,
            timeout=30)
        log(f"screenshot {path}")

    def screenshot_screen(self, path):
        run(["import", "-silent", "-window", "root", path], env=self.env, timeout=20)

    def clipboard(self):
        result = run(["xclip", "-o", "-selection", "clipboard"], env=self.env, timeout=10,
                     check_status=False)
        return result.stdout.decode() if result.returncode == 0 else None


class Control:
    def __init__(self, left, top, width, height, frame=(0, 0)):
        self.left = (frame[0] + left) // TWIPS_PER_PIXEL
        self.top = (frame[1] + top) // TWIPS_PER_PIXEL
        self.width = width // TWIPS_PER_PIXEL
        self.height = height // TWIPS_PER_PIXEL

    @property
    def centre(self):
        return self.left + self.width // 2, self.top + self.height // 2


FRAME1 = (120, 0)


FRAME2 = (2040, 0)


FRAME3 = (120, 840)


MAIN_CLIENT = (4785 // TWIPS_PER_PIXEL, 2145 // TWIPS_PER_PIXEL)
MAIN = {
    "Text1": Control(120, 240, 1575, 315, FRAME1),
    "Check1": Control(120, 240, 1695, 495, FRAME2),
    "Check2": Control(120, 960, 1815, 255, FRAME2),
    "Check3": Control(120, 1560, 1335, 255, FRAME2),
    "Command1": Control(1920, 1320, 615, 615, FRAME2),
    "Command2": Control(120, 240, 1575, 855, FRAME3),
}
MEDIA_CLIENT = (4110 // TWIPS_PER_PIXEL, 2220 // TWIPS_PER_PIXEL)
MEDIA = {
    "Drive1": Control(120, 120, 1815, 315),
    "Dir1": Control(120, 480, 1815, 1215),
    "File1": Control(2040, 120, 1935, 1065),
    "Text1": Control(2040, 1320, 1935, 375),
    "PLAY": Control(120, 1800, 975, 375),
    "PAUSE": Control(1080, 1800, 975, 375),
    "STOP": Control(2040, 1800, 975, 375),
    "COPI": Control(3000, 1800, 975, 375),
}
MAIN_CAPTION = "Exit   Internet>Windows"
ARMED_CAPTION = "Установленно на"
MEDIA_CAPTION = "Avi \\ MP3"


def luminance(rgb):
    return rgb[..., 0] * 0.299 + rgb[..., 1] * 0.587 + rgb[..., 2] * 0.114


def tick_state(picture, box):
    """True when the check box shows its tick, False when it shows none, None while
    it shows something else (not painted yet, say)."""
    # The indicator is a small square at the box's left, centred in its height.
    cx, cy = box.left + 7, box.top + box.height // 2
    inner = luminance(picture[cy - 3:cy + 4, cx - 3:cx + 4].astype(float))
    dark = int((inner < 128).sum())
    if dark == 0:
        return False
    return True if dark >= 5 else None


def field_is_blank(picture, box):
    """True when a text box shows no characters."""
    inside = luminance(picture[box.top + 4:box.top + box.height - 4,
                               box.left + 4:box.left + box.width - 4].astype(float))
    return int((inside < 128).sum()) == 0


def highlighted_rows(picture, box):
    """The y range of the selection band inside a list, or None."""
    region = picture[box.top + 1:box.top + box.height - 1,
                     box.left + 1:box.left + box.width - 1].astype(int)
    # The selection is drawn in the style's highlight, a saturated blue.
    blue = (region[..., 2] > 150) & (region[..., 0] < 110) & (region[..., 2] - region[..., 0] > 80)
    rows = np.where(blue.sum(axis=1) > region.shape[1] // 3)[0]
    if rows.size == 0:
        return None
    return box.top + 1 + int(rows.min()), box.top + 1 + int(rows.max())
