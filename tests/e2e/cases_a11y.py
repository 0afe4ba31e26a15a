# SPDX-License-Identifier: MIT
"""End-to-end cases. What a screen reader hears: the program's windows walked over
AT-SPI as Orca walks them (names, roles, descriptions, focus, ticks), driven by the
keyboard alone, and the changes the program announces (the armed caption, the
status in the time field, the box of a failed hang-up)."""

import os
import re
import subprocess
import time

from basics import CaseFailure, check, log, wait_for
from display import ARMED_CAPTION, MAIN_CAPTION, MEDIA_CAPTION
from steps import DISCONNECTED, add_network, music_folder, now_text

# What the box of a hang-up refused for want of NetworkManager says.
REFUSED_711 = ("Ошибка удалённого доступа 711:\n"
               "Служба удалённого доступа не запущена, соединения не разорваны.")

# Imported once the case's reader has its buses (see Reader).
pyatspi = None
GLib = None

# The main window as a reader walks it: each group with the controls it holds.
# Per control: role, name and what else the reader is told.
MAIN_TREE = [
    ("panel", "Время", [
        ("text", "Время", {"description": "Вводить в формате (03:45)", "text": ":"}),
    ]),
    ("panel", "Опции", [
        ("check box", "Рассоединение с интернетом", {}),
        ("check box", "Выход из Windows", {}),
        ("check box", "Будильник", {}),
        ("push button", "Выбор файла будильника", {}),
    ]),
    ("panel", "Установка", [
        ("push button", "OK", {"keys": "Alt+O"}),
    ]),
]
# The media window holds its controls itself. A drop-down list is called by its
# chosen item; the reader says what it is from its label.
MEDIA_TREE = [
    ("combo box", None, {"label": "Диск"}),
    ("list", "Папка", {}),
    ("list", "Файл", {}),
    ("text", "Команда", {"text": ""}),
    ("push button", "PLAY", {}),
    ("push button", "PAUSE", {}),
    ("push button", "STOP", {}),
    ("push button", "COPI", {"enabled": False}),
]


class Reader:
    """A private session bus with the accessibility bus on it, switched on as a
    screen reader switches it on, and this process as the reader."""

    def __init__(self, s):
        runtime = os.path.join(s.work, "reader-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        socket = os.path.join(s.work, "session-bus")
        self.address = "unix:path=" + socket
        env = dict(s.display.env, HOME=s.home, XDG_RUNTIME_DIR=runtime,
                   GSETTINGS_BACKEND="memory", DBUS_SESSION_BUS_ADDRESS=self.address)
        self._env = env
        s.processes.start("session bus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                          "--address=" + self.address],
                          env=env, stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(s.work, "session-bus.log"), "wb"))
        wait_for("the session bus", lambda: os.path.exists(socket), 10)
        # What Orca does as it starts; the bus launcher starts on that call.
        self._gdbus("org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                    "ScreenReaderEnabled", "<true>")
        a11y_bus = self._gdbus("org.a11y.Bus.GetAddress").strip()
        a11y_bus = a11y_bus[a11y_bus.index("'") + 1:a11y_bus.rindex("'")]
        log(f"accessibility bus {a11y_bus}")
        os.environ.update({"DBUS_SESSION_BUS_ADDRESS": self.address,
                           "AT_SPI_BUS_ADDRESS": a11y_bus, "DISPLAY": s.display.name})
        global pyatspi, GLib
        import pyatspi
        from gi.repository import GLib
        self.events = []
        self._app = None

    def _gdbus(self, method, *args):
        result = subprocess.run(["gdbus", "call", "--session", "-d", "org.a11y.Bus", "-o",
                                 "/org/a11y/bus", "-m", method, *args], env=self._env,
                                capture_output=True, timeout=20)
        check(result.returncode == 0, f"{method} on org.a11y.Bus: {result.stderr.decode()}")
        return result.stdout.decode()

    def program_env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    # -- events: what the reader is sent

    def listen(self):
        def note(event):
            try:
                source = (event.source.getRoleName(), event.source.name)
            except Exception:  # gone by now
                source = (None, None)
            self.events.append((time.time(), event.type, source, event.any_data))

        self._note = note
        pyatspi.Registry.registerEventListener(note, "object:", "window:")

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait(self, what, predicate, timeout):
        def pumped():
            self.pump()
            return predicate()
        try:
            return wait_for(what, pumped, timeout)
        except CaseFailure:
            for event in self.events:
                if not event[1].startswith(("object:text-caret", "object:text-selection")):
                    log(f"the reader was sent {event[1]} from {event[2]}: {event[3]!r}")
            raise

    def seen(self, kind, role, value, since=0.0, of_source=False):
        """Events of `kind` from a `role` carrying `value` (or, `of_source`, from a
        source of that name), since `since`."""
        return [e for e in self.events if e[0] >= since and e[1].startswith(kind)
                and e[2][0] == role and (e[2][1] if of_source else e[3]) == value]

    # -- the tree

    def application(self, timeout=30):
        def found():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == "otboy":
                    return app
            return None

        self._app = self.wait("otboy on the accessibility bus", found, timeout)
        # Every question goes to the program: nothing read from a cache of earlier answers.
        self._app.setCacheMask(pyatspi.Atspi.Cache.NONE)
        return self._app

    def window(self, name, role="frame", timeout=15):
        def found():
            for i in range(self._app.childCount):
                child = self._app.getChildAtIndex(i)
                if child is not None and child.getRoleName() == role and child.name == name:
                    return child
            return None
        return self.wait(f"the {role} {name!r}", found, timeout)

    def windows(self):
        return [(c.getRoleName(), c.name) for c in children(self._app)]


# The speech module Orca speaks through: speech-dispatcher's generic module
# running a command that says nothing, its sound going to libao's null driver,
# so what Orca speaks is read from its debug log alone.
SPEECHD_CONF = """LogLevel 3
AudioOutputMethod "libao"
DefaultModule silent
AddModule "silent" "sd_generic" "silent.conf"
"""
SILENT_MODULE = """GenericExecuteSynth "true"
AddVoice "ru" "MALE1" "ru"
AddVoice "en" "MALE1" "en"
"""
# One utterance of its debug log: "HH:MM:SS.micro - SPEECH OUTPUT: 'text'{voice}",
# the text perhaps over several lines.
# Orca as installed, its debug log written line by line (Orca leaves it to the
# block buffer, so the last minutes would come only as it ends), and blind to
# the user's other Orcas: it stops when it finds one (another case's, or the
# user's own on the real desktop), and this one is private to the case's buses.
ORCA_LAUNCHER = """
import builtins, runpy, sys
log, real_open = sys.argv[1], builtins.open
def line_buffered(name, mode="r", *args, **kwargs):
    if name == log and "w" in mode and not args:
        kwargs["buffering"] = 1
    return real_open(name, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv = ["orca"] + sys.argv[2:]
launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")
launcher["main"].__globals__["otherOrcas"] = lambda: []
sys.exit(launcher["main"]())
"""
SPOKEN = re.compile(r"^([\d:.]+) - SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?\{", re.S | re.M)


class Orca:
    """The real screen reader on the case's buses, with a speech module that
    says nothing; what it speaks is read from its debug log."""

    def __init__(self, s, reader):
        self._s = s
        work = os.path.join(s.work, "orca")
        prefs = os.path.join(work, "prefs")
        conf = os.path.join(work, "speechd")
        os.makedirs(prefs)
        os.makedirs(os.path.join(conf, "modules"))
        with open(os.path.join(conf, "speechd.conf"), "w", encoding="utf-8") as out:
            out.write(SPEECHD_CONF)
        with open(os.path.join(conf, "modules", "silent.conf"), "w", encoding="utf-8") as out:
            out.write(SILENT_MODULE)
        speechd_home = os.path.join(work, "speechd-home")
        os.makedirs(speechd_home)
        with open(os.path.join(speechd_home, ".libao"), "w", encoding="utf-8") as out:
            out.write("default_driver=null\n")
        socket = os.path.join(work, "speechd.sock")
        env = dict(reader._env, SPEECHD_ADDRESS="unix_socket:" + socket, LANG="C.UTF-8",
                   LC_ALL="C.UTF-8", AT_SPI_BUS_ADDRESS=os.environ["AT_SPI_BUS_ADDRESS"])
        s.processes.start("speech-dispatcher",
                          ["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-c", "unix_socket",
                           "-S", socket, "-L", work],
                          env=dict(env, HOME=speechd_home), stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(work, "speechd.err"), "wb"))
        wait_for("the speech server", lambda: os.path.exists(socket), 20)
        self.log_path = os.path.join(s.artifacts, "orca-debug.log")
        s.processes.start("orca", ["/usr/bin/python3", "-c", ORCA_LAUNCHER, self.log_path,
                                   "-u", prefs, "--debug-file", self.log_path],
                          env=env, stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(work, "orca.err"), "wb"))
        wait_for("Orca listening", lambda: "SPEECH OUTPUT" in self._log(), 60)
        self._mark = 0
        self._mark_offset = 0

    def _log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Everything Orca has spoken, in order."""
        return [m.group(2) for m in SPOKEN.finditer(self._log())]

    def when(self, utterance):
        """The time Orca spoke `utterance` last, by its log's clock."""
        stamps = [m.group(1) for m in SPOKEN.finditer(self._log()) if m.group(2) == utterance]
        check(stamps, f"Orca never spoke {utterance!r}")
        h, m, sec = stamps[-1].split(":")
        today = time.mktime(time.localtime()[:3] + (0, 0, 0, 0, 0, -1))
        return today + int(h) * 3600 + int(m) * 60 + float(sec)

    def spoke_before(self, utterance, event):
        """Whether Orca spoke `utterance` since the mark before it was told of
        `event`."""
        text = self._log()
        spoken = [m.start() for m in SPOKEN.finditer(text, self._mark_offset)
                  if m.group(2) == utterance]
        check(spoken, f"Orca did not speak {utterance!r} since the mark")
        return text.find(f"OBJECT EVENT: {event}", self._mark_offset, spoken[0]) == -1

    def mark(self):
        """From here on: what `since_mark` gives."""
        self._mark = len(self.spoken())
        self._mark_offset = len(self._log())

    def since_mark(self):
        return self.spoken()[self._mark:]

    def hears(self, what, predicate, timeout):
        """Waits until something Orca spoke since the mark fits `predicate`."""
        def found():
            return [u for u in self.since_mark() if predicate(u)]
        try:
            return wait_for(what, found, timeout)
        except CaseFailure:
            log(f"Orca spoke since the mark: {self.since_mark()!r}")
            raise


def children(acc):
    """The children a reader presents: those shown."""
    shown = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            shown.append(child)
    return shown


def focused_objects(acc):
    """Every object under `acc` that tells the reader it has the focus."""
    found = []
    if has(acc, pyatspi.STATE_FOCUSED):
        found.append((acc.getRoleName(), acc.name))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            found.extend(focused_objects(child))
    return found


def has(acc, state):
    return acc.getState().contains(state)


def label_of(acc):
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name
    return None


def told(acc, role, name, extra):
    """Fails unless the reader is told `role`, `name` and `extra` of `acc`."""
    seen = (acc.getRoleName(), acc.name)
    what = f"{role} {name or extra.get('label')!r}"
    check(seen[0] == role, f"{what}: the reader is told role {seen[0]!r}")
    if name is not None:
        check(seen[1] == name, f"{what}: the reader is told name {seen[1]!r}")
    if "label" in extra:
        check(label_of(acc) == extra["label"], f"{what}: labelled by {label_of(acc)!r}")
    if "description" in extra:
        check(acc.description == extra["description"],
              f"{what}: description {acc.description!r}")
    if "text" in extra:
        text = acc.queryText()
        shown = text.getText(0, text.characterCount)
        check(shown == extra["text"], f"{what}: text {shown!r}")
    if "keys" in extra:
        action = acc.queryAction()
        keys = {action.getKeyBinding(i) for i in range(action.nActions)}
        check(extra["keys"] in keys, f"{what}: access keys {keys}")
    enabled = has(acc, pyatspi.STATE_ENABLED)
    check(enabled == extra.get("enabled", True), f"{what}: enabled {enabled}")


def walk(acc, tree):
    """Fails unless the shown children of `acc` are exactly `tree`; gives the
    controls by name (a drop-down list by its label)."""
    found = {}
    kids = children(acc)
    listed = [(k.getRoleName(), k.name) for k in kids]
    check(len(kids) == len(tree), f"{acc.name!r} holds {listed}, not {len(tree)} controls")
    for kid, entry in zip(kids, tree):
        if len(entry) == 3 and isinstance(entry[2], list):
            role, name, inner = entry
            told(kid, role, name, {})
            found.update(walk(kid, inner))
        else:
            role, name, extra = entry
            told(kid, role, name, extra)
            found[name or extra.get("label")] = kid
    return found


def focused(reader, controls, name, timeout=10):
    """Waits until the reader is told the focus is on `name`, and only there."""
    def there():
        at = [n for n, acc in controls.items() if has(acc, pyatspi.STATE_FOCUSED)]
        return at == [name]
    reader.wait(f"the focus on {name!r}", there, timeout)


def ticked(reader, controls, name, wanted, timeout=10):
    reader.wait(f"{name!r} {'ticked' if wanted else 'unticked'}",
                lambda: has(controls[name], pyatspi.STATE_CHECKED) == wanted, timeout)


def expect_main_tree(reader, s):
    main = reader.window(MAIN_CAPTION)
    controls = walk(main, MAIN_TREE)
    for name in ("Рассоединение с интернетом", "Выход из Windows", "Будильник"):
        check(not has(controls[name], pyatspi.STATE_CHECKED), f"{name!r} ticked at start")
    focused(reader, controls, "Время")
    log("main window: every control named, the focus in «Время»")
    return main, controls


def a11y(s):
    """Both windows walked by a reader and driven by the keyboard alone; the
    armed caption and «Отключенно» announced."""
    reader = Reader(s)
    _, dialups = add_network(s)
    s.extra_env.update(reader.program_env())
    window = s.start_program()
    reader.application()
    main, controls = expect_main_tree(reader, s)

    # Tab to the first option and tick it with Space.
    s.display.activate(window)
    s.display.key("Tab")
    focused(reader, controls, "Рассоединение с интернетом")
    s.display.key("space")
    ticked(reader, controls, "Рассоединение с интернетом", True)
    s.app.expect_ticks(window, True, False, False, "after Space")
    # On to «Будильник», which opens the media window.
    s.display.key("Tab", "Tab")
    focused(reader, controls, "Будильник")
    s.display.key("space")
    media = reader.window(MEDIA_CAPTION)
    ticked(reader, controls, "Будильник", True)
    media_controls = walk(media, MEDIA_TREE)
    focused(reader, media_controls, "Диск")
    s.display.key("Tab")
    focused(reader, media_controls, "Папка")
    log("media window: every control named, Tab heard moving to «Папка»")
    s.app.close(s.app.media_window())
    s.app.wait_gone(MEDIA_CAPTION)
    window = s.app.main_window()
    reader.wait("the media window gone for the reader",
                lambda: (("frame", MEDIA_CAPTION) not in reader.windows()), 10)

    # Untick «Будильник» again: only the hang-up runs at the time.
    s.display.activate(window)
    focused(reader, controls, "Будильник")
    s.display.key("space")
    ticked(reader, controls, "Будильник", False)

    reader.listen()
    armed_at, _, text = s.app.arm(window, 25, now_text)
    caption = f"{ARMED_CAPTION} {text}"
    # Qt sends the window itself with the change; a reader reads its name then.
    reader.wait(f"the caption {caption!r} announced",
                lambda: reader.seen("object:property-change:accessible-name", "frame",
                                    caption, since=armed_at - 1, of_source=True), 10)
    check(main.name == caption, f"the window is called {main.name!r} for the reader")
    log(f"the reader heard the window's new name {caption!r}")
    s.app.expect_armed(window, text)

    def status_heard():
        return reader.seen("object:text-changed:insert", "text", DISCONNECTED,
                           since=armed_at)

    reader.wait("«Отключенно» announced in the time field", status_heard, 15 + s.slack + 10)
    check(len(s.bus.calls("networkmanager", "DeactivateConnection")) == len(dialups),
          f"hang-ups: {s.bus.calls('networkmanager', 'DeactivateConnection')}")
    told(controls["Время"], "text", "Время", {"text": DISCONNECTED})
    back = reader.seen("window:activate", "frame", caption, since=armed_at, of_source=True)
    check(back, "the restored window was not announced by its armed caption: "
          f"{[e for e in reader.events if e[1].startswith('window:')]}")
    log(f"at the time the reader heard the window {caption!r} come back and "
        f"«{DISCONNECTED}» in «Время»")
    s.app.quit()


def a11y_refused_hangup(s):
    """A failed hang-up's box is read as a dialog with its text."""
    reader = Reader(s)
    s.extra_env.update(reader.program_env())
    window = s.start_program()
    reader.application()
    _, controls = expect_main_tree(reader, s)
    s.app.tick(window, "Check1")
    ticked(reader, controls, "Рассоединение с интернетом", True)
    armed_at, _, text = s.app.arm(window, 25, now_text)
    s.app.expect_armed(window, text)

    def box():
        return [w for w in reader.windows() if w[0] in ("dialog", "alert")]

    boxes = reader.wait("a box the reader is told of", box, 15 + s.slack + 10)
    role, name = boxes[0]
    dialog = reader.window(name, role)
    labels = [k for k in children(dialog) if k.getRoleName() == "label" and k.name]
    told_text = "\n".join(k.name for k in labels)
    log(f"the reader is told: {role} {name!r}: {told_text!r}")
    check(role == "alert" and name == "otboy", f"the box is told as {role} {name!r}")
    check(told_text == REFUSED_711, f"the reader is told {told_text!r}, not {REFUSED_711!r}")
    shown = wait_for("the box on the display",
                     lambda: [w for w in s.watch.unexpected if w[0] >= armed_at], 10)
    check(len(shown) == 1, f"boxes shown: {shown}")
    # Closed from the keyboard, as its reader would.
    s.display.activate(shown[0][1])
    reader.wait("the box active", lambda: has(dialog, pyatspi.STATE_ACTIVE), 10)
    s.display.key("Return")
    reader.wait("the box gone for the reader", lambda: not box(), 10)
    told(controls["Время"], "text", "Время", {"text": text})
    s.app.quit()


def start_with_orca(s, bus_network=False):
    reader = Reader(s)
    orca = Orca(s, reader)
    dialups = add_network(s)[1] if bus_network else []
    s.extra_env.update(reader.program_env())
    window = s.start_program()
    reader.application()
    return reader, orca, window, dialups


def type_time_for_this_minute(s, seconds_needed=25):
    """Types the current minute into the focused field, at a moment that leaves
    the minute's check to come; gives the text."""
    while True:
        left = 60 - time.time() % 60
        if left >= seconds_needed + (6 if s.slow else 3):
            break
        time.sleep(left + 0.3)
    text = now_text(time.localtime())
    s.display.type(text)
    return text


def a11y_orca_night(s):
    """The night as Orca speaks it, driven by the keyboard alone: the new name at
    OK before the window goes, the window back at the time, «Отключенно» after
    the hang-up with no key pressed."""
    reader, orca, window, dialups = start_with_orca(s, bus_network=True)
    orca.hears(f"Orca speaking the window {MAIN_CAPTION!r}",
               lambda u: MAIN_CAPTION in u, 30)
    s.display.activate(window)
    orca.hears("Orca speaking the field «Время»", lambda u: u == ":", 20)
    text = type_time_for_this_minute(s)
    caption = f"{ARMED_CAPTION} {text}"
    # Tick «Рассоединение с интернетом» and leave the focus there: the status
    # then comes to a field the reader is not in.
    s.display.key("Tab", "space")
    s.app.expect_ticks(window, True, False, False, "after Space")
    orca.mark()
    armed_at = time.time()
    s.display.key("alt+o")
    orca.hears(f"Orca speaking {caption!r} at OK", lambda u: u == caption, 10)
    at_ok = orca.since_mark()
    log(f"Orca spoke at OK: {at_ok!r}, the new name {orca.when(caption) - armed_at:.2f} s "
        "after Alt+O")
    s.app.expect_armed(window, text)
    check(orca.spoke_before(caption, "window:deactivate"),
          "Orca spoke the new name only after the window had gone")
    orca.mark()
    orca.hears("Orca speaking «Отключенно»", lambda u: DISCONNECTED in u, 15 + s.slack + 25)
    at_time = orca.since_mark()
    log(f"Orca spoke at the time: {at_time!r}")
    back = [i for i, u in enumerate(at_time) if u.startswith(f"{caption} frame")]
    status = [i for i, u in enumerate(at_time) if DISCONNECTED in u]
    check(back and back[0] < status[0], f"the restored window not announced first: {at_time!r}")
    cut = [u for u in orca.spoken() if DISCONNECTED[:-1] in u and DISCONNECTED not in u]
    check(not cut, f"Orca spoke the status cut short: {cut!r}")
    check(len(s.bus.calls("networkmanager", "DeactivateConnection")) == len(dialups),
          f"hang-ups: {s.bus.calls('networkmanager', 'DeactivateConnection')}")
    s.app.quit()


def a11y_orca_media(s):
    """The media window as Orca speaks it, moved through by the keyboard: each
    list by its name, a move in a list as the row moved to, the focus where the
    keys are; no note of Qt's accessibility in the trail."""
    music_folder(s)
    reader, orca, window, _ = start_with_orca(s)
    orca.hears(f"Orca speaking the window {MAIN_CAPTION!r}", lambda u: MAIN_CAPTION in u, 30)
    s.display.activate(window)
    orca.hears("Orca speaking the field «Время»", lambda u: u == ":", 20)
    orca.mark()
    s.display.key("Tab", "Tab", "Tab", "space")
    s.app.media_window()
    orca.hears(f"Orca speaking the window {MEDIA_CAPTION!r}", lambda u: MEDIA_CAPTION in u, 20)
    orca.hears("Orca speaking the drive list", lambda u: u.startswith("Диск combo box"), 10)
    media_controls = walk(reader.window(MEDIA_CAPTION), MEDIA_TREE)
    drive_text = media_controls["Диск"].queryText()
    drive = drive_text.getText(0, drive_text.characterCount)
    check(drive, "the drive list shows no drive to the reader")
    # The list's name, then its value: the drive it shows.
    said = orca.hears("Orca speaking the drive", lambda u: u.rstrip(".") == drive, 10)
    heard = {"opening": orca.since_mark()}
    at = heard["opening"].index(said[0])
    check(heard["opening"][at - 1].startswith("Диск combo box"),
          f"the drive not spoken with the list's name: {heard['opening']!r}")

    def step(name, keys, what, predicate):
        orca.mark()
        s.display.key(*keys)
        orca.hears(what, predicate, 10)
        heard[name] = orca.since_mark()

    step("Tab to the folder list", ["Tab"], "«Папка» after Tab", lambda u: u == "Папка.")
    step("Down in the folder list", ["Down"], "the next folder", lambda u: "Документы" in u)
    step("Tab to the file list", ["Tab"], "«Файл» after Tab", lambda u: u == "Файл.")
    log(f"focused for the reader: {focused_objects(reader.window(MEDIA_CAPTION))!r}")
    for name, said in heard.items():
        log(f"Orca spoke at {name}: {said!r}")
    notes = [line for line in s.program.output().splitlines() if "QAccessible" in line]
    check(not notes, f"Qt's accessibility notes in the trail: {notes!r}")
    s.app.close(s.app.media_window())
    s.app.wait_gone(MEDIA_CAPTION)
    s.app.main_window()
    s.app.quit()


def a11y_orca_refused_shutdown(s):
    """The box of a refused shutdown as Orca speaks it: an alert, with its text,
    unasked, once the night has run."""
    reader, orca, window, _ = start_with_orca(s)
    orca.hears(f"Orca speaking the window {MAIN_CAPTION!r}", lambda u: MAIN_CAPTION in u, 30)
    s.display.activate(window)
    orca.hears("Orca speaking the field «Время»", lambda u: u == ":", 20)
    text = type_time_for_this_minute(s)
    s.display.key("Tab", "Tab", "space")
    s.app.expect_ticks(window, False, True, False, "after Space")
    orca.mark()
    s.display.key("alt+o")
    s.app.expect_armed(window, text)

    def box():
        return [w for w in reader.windows() if w[0] in ("dialog", "alert")]

    role, name = reader.wait("a box the reader is told of", box, 15 + s.slack + 25)[0]
    dialog = reader.window(name, role)
    labels = [k.name for k in children(dialog) if k.getRoleName() == "label" and k.name]
    check(role == "alert" and labels, f"the box is told as {role} {name!r} with {labels!r}")
    said = orca.hears("Orca speaking the box as an alert",
                      lambda u: u.startswith("alert") or " alert" in u, 15)
    # Word by word: Orca breaks the lines and closes a sentence with a point.
    box_text = [w.rstrip(".") for w in " ".join(labels).split()]
    heard = [w.rstrip(".") for w in " ".join(orca.since_mark()).split()]
    missing = [w for w in box_text if w not in heard]
    log(f"Orca spoke at the box: {orca.since_mark()!r}")
    check(not missing, f"Orca left out of the box's text: {missing!r} (spoke {said!r})")
    s.display.key("Return")
    reader.wait("the box gone for the reader", lambda: not box(), 10)
    s.app.quit()


CASES = {
    "a11y_orca_refused_shutdown": (a11y_orca_refused_shutdown, {"bus": [], "sound": False}),
    "a11y_orca_media": (a11y_orca_media, {"bus": [], "sound": False}),
    "a11y_orca_night": (a11y_orca_night, {"bus": ["--networkmanager"], "sound": False}),
    "a11y": (a11y, {"bus": ["--networkmanager"], "sound": False}),
    "a11y_refused_hangup": (a11y_refused_hangup, {"bus": [], "sound": False}),
}
