"""What the end-to-end cases drive and watch: a private X display with a window
manager, the otboy program in it, the recording of the sound server's sink and
the calls that reached the mocked system services.

Everything a case starts is stopped by `Stack.close()`, also when the case
fails half-way.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import time

import numpy as np

TWIPS_PER_PIXEL = 15  # at the 96 DPI that Xvfb reports for its default screen
RATE = 48000  # the sink's rate; the recording is taken at that rate, one channel


class CaseFailure(Exception):
    """What the case saw differs from what a user or a peer service should see."""


def log(message):
    now = time.time()
    stamp = time.strftime("%H:%M:%S", time.localtime(now))
    print(f"[{stamp}.{int(now * 1000) % 1000:03d}] {message}", flush=True)


def check(condition, message):
    if not condition:
        raise CaseFailure(message)


def wait_for(what, predicate, timeout, interval=0.1):
    """Polls until `predicate()` gives a true value and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise CaseFailure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# ---------------------------------------------------------------------------
# Processes


class Processes:
    """Every process a case starts, each in a session of its own, so that its
    whole group can be ended at the close."""

    def __init__(self):
        self._started = []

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


def run(argv, env=None, timeout=20, check_status=True, input_bytes=None):
    result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout,
                            input=input_bytes)
    if check_status and result.returncode != 0:
        raise CaseFailure(f"{' '.join(argv)} failed ({result.returncode}): "
                          f"{result.stderr.decode(errors='replace').strip()}")
    return result


# ---------------------------------------------------------------------------
# The display


def ere_escape(text):
    """`text` as a POSIX extended regular expression that matches it literally."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


class Display:
    """Xvfb on a free display with openbox, so that windows get real frames and
    minimising and restoring are done by a window manager."""

    def __init__(self, processes, work_dir, dpi=None):
        self._processes = processes
        # Device pixels per design pixel (96 DPI): 1.5 at 144 DPI, where Qt scales.
        self.scale = (dpi or 96) / 96
        read_end, write_end = os.pipe()
        self.xvfb = processes.start(
            "Xvfb",
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0",
             "1024x768x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work_dir, "xvfb.log"), "wb"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            check(remaining > 0 and self.xvfb.poll() is None, "Xvfb did not start")
            ready, _, _ = select.select([read_end], [], [], remaining)
            if ready:
                chunk = os.read(read_end, 16)
                check(chunk, "Xvfb closed its display pipe")
                number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("XAUTHORITY", None)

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
        self.openbox = processes.start(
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

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", str(window), timeout=30)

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

    def clipboard(self):
        result = run(["xclip", "-o", "-selection", "clipboard"], env=self.env, timeout=10,
                     check_status=False)
        return result.stdout.decode() if result.returncode == 0 else None


# ---------------------------------------------------------------------------
# Controls, at the places their windows' designs give (twips)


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


# ---------------------------------------------------------------------------
# Sound


class Recorder:
    """Records the private sound server's sink from its monitor, from the start of
    a case to its end, as raw 16-bit samples that can be read while recording."""

    def __init__(self, processes, path):
        self.path = path
        self._process = processes.start(
            "parecord",
            ["parecord", "--raw", "--latency-msec=20", "--format=s16le", f"--rate={RATE}",
             "--channels=1", f"--device={os.environ['OTBOY_SOUND_MONITOR']}", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def first_samples():
            check(self._process.poll() is None, "parecord ended")
            return os.path.exists(path) and os.path.getsize(path) >= 2

        wait_for("the first recorded samples", first_samples, 20, interval=0.005)
        # The wall clock time of sample 0, from the moment the first ones were seen.
        self._start = time.time() - (os.path.getsize(path) // 2) / RATE

    def samples(self):
        data = np.fromfile(self.path, dtype="<i2")
        return data.astype(np.float32) / 32768.0

    def tracks(self, frequencies, since=None):
        """Times (wall clock) of 50 ms frames, 25 ms apart, the amplitude of each
        frequency in them and their overall level (RMS)."""
        x = self.samples()
        first = 0 if since is None else max(0, int((since - self._start) * RATE))
        x = x[first:]
        size, hop = 2400, 1200
        if x.size < size:
            return np.zeros(0), {f: np.zeros(0) for f in frequencies}, np.zeros(0)
        frames = np.lib.stride_tricks.sliding_window_view(x, size)[::hop]
        window = np.hanning(size).astype(np.float32)
        n = np.arange(size)
        amplitudes = {}
        for f in frequencies:
            # A few bins around the frequency: the files' and the tone's rates may differ.
            best = None
            for shift in (-10, 0, 10):
                kernel = window * np.exp(-2j * np.pi * (f + shift) * n / RATE)
                a = np.abs(frames @ kernel.astype(np.complex64)) / (window.sum() / 2)
                best = a if best is None else np.maximum(best, a)
            amplitudes[f] = best
        level = np.sqrt((frames.astype(np.float64) ** 2).mean(axis=1))
        times = self._start + (first + np.arange(frames.shape[0]) * hop + size / 2) / RATE
        return times, amplitudes, level

    def spans(self, frequency, threshold=0.05, since=None):
        """The stretches of time during which the frequency sounded."""
        times, amplitudes, _ = self.tracks([frequency], since)
        return stretches(times, amplitudes[frequency] >= threshold)

    def loud_spans(self, threshold=0.003, since=None):
        times, _, level = self.tracks([], since)
        return stretches(times, level >= threshold)


def stretches(times, on, gap=0.15):
    """[(start, end)] of the runs of true values, joining runs less than `gap` apart."""
    result = []
    for t, flag in zip(times, on):
        if not flag:
            continue
        if result and t - result[-1][1] <= gap:
            result[-1][1] = t
        else:
            result.append([t, t])
    return [(a, b) for a, b in result]


def make_sine(path, frequency, seconds):
    """A fixture sound: a sine of that frequency, at half the full level."""
    argv = ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16"]
    if path.lower().endswith(".mp3"):
        wav = run(argv + ["-t", "wav", "-", "synth", str(seconds), "sine", str(frequency),
                          "vol", "0.5"]).stdout
        mp3 = run(["lame", "--quiet", "-b", "128", "-", "-"], input_bytes=wav).stdout
        with open(path, "wb") as out:
            out.write(mp3)
    else:
        run(argv + [path, "synth", str(seconds), "sine", str(frequency), "vol", "0.5"])


# ---------------------------------------------------------------------------
# The mocked system services


class Bus:
    """The private system bus of tests/support/system_bus.sh and its mocks' logs."""

    NM = "org.freedesktop.NetworkManager"

    def __init__(self):
        self.dir = os.environ.get("OTBOY_SYSTEM_BUS_DIR")
        self._bus = None

    def _connection(self):
        if self._bus is None:
            import dbus  # only cases with a bus need it

            self._bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
        return self._bus

    def add_connections(self, connections):
        """Active connections in the NetworkManager mock, each on a device of its own:
        [(id, type, interface)]; gives their active-connection paths in that order."""
        import uuid

        import dbus

        bus = self._connection()
        mock = dbus.Interface(bus.get_object(self.NM, "/org/freedesktop"),
                              "org.freedesktop.DBus.Mock")
        settings = dbus.Interface(
            bus.get_object(self.NM, "/org/freedesktop/NetworkManager/Settings"),
            "org.freedesktop.NetworkManager.Settings")
        paths = []
        for index, (name, kind, interface) in enumerate(connections):
            device = mock.AddEthernetDevice(f"mock_Device{index}", interface, 100)
            setting = settings.AddConnection(dbus.Dictionary({
                "connection": dbus.Dictionary({
                    "id": dbus.String(name),
                    "type": dbus.String(kind),
                    "uuid": dbus.String(str(uuid.uuid4())),
                }, signature="sv")
            }, signature="sa{sv}"))
            paths.append(str(mock.AddActiveConnection([device], setting, "/", f"Active{index}",
                                                      dbus.UInt32(2))))
        return paths

    def calls(self, template, method):
        """[(time, arguments)] of each call of `method` logged by the mock."""
        if self.dir is None:
            return []
        path = os.path.join(self.dir, f"{template}.log")
        if not os.path.exists(path):
            return []
        found = []
        with open(path, encoding="utf-8", errors="replace") as logged:
            for line in logged:
                parts = line.rstrip("\n").split(" ", 2)
                if len(parts) >= 2 and parts[1] == method:
                    found.append((float(parts[0]), parts[2] if len(parts) > 2 else ""))
        return found

    def all_calls(self):
        """Every call that matters here, by any mock, in time order."""
        wanted = [("networkmanager", "DeactivateConnection"), ("logind", "PowerOff"),
                  ("logind", "Reboot"), ("systemd", "StartUnit"), ("systemd", "PowerOff")]
        result = []
        for template, method in wanted:
            for t, args in self.calls(template, method):
                result.append((t, f"{template}.{method}", args))
        return sorted(result)

    def keep_logs(self, folder):
        if self.dir and os.path.isdir(self.dir):
            for name in os.listdir(self.dir):
                if name.endswith(".log"):
                    shutil.copy(os.path.join(self.dir, name), folder)


# ---------------------------------------------------------------------------
# The program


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


# ---------------------------------------------------------------------------
# Windows that should not be there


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
