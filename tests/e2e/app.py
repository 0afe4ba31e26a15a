# SPDX-License-Identifier: MIT
"""A user at the program's two windows: clicks and types at the controls' places
and reads back what the windows show."""

import os
import time

from basics import FEW_CORES, CaseFailure, check, log, wait_for
from display import (ARMED_CAPTION, MAIN, MAIN_CAPTION, MAIN_CLIENT, MEDIA, MEDIA_CAPTION,
    MEDIA_CLIENT, field_is_blank, highlighted_rows, tick_state)

MEDIA_PATTERN = (".avi", ".mp3", ".wav", ".mid", ".wma")


def sorted_names(names):
    # As the lists sort: by the case-folded name, then by the name itself.
    return sorted(names, key=lambda name: (name.casefold(), name))


def folder_entries(path):
    """What the directory list shows for `path`: the root, each folder down to
    `path`, then its visible subfolders."""
    parts = [part for part in path.split("/") if part]
    subfolders = [name for name in os.listdir(path)
                  if not name.startswith(".") and os.path.isdir(os.path.join(path, name))]
    return ["/"] + parts + sorted_names(subfolders)


def media_files(path):
    names = [name for name in os.listdir(path)
             if not name.startswith(".") and name.lower().endswith(MEDIA_PATTERN)
             and os.path.isfile(os.path.join(path, name))]
    return sorted_names(names)


class App:
    """The program's windows as the user meets them."""

    def __init__(self, display, program, artifacts, slow):
        self.display = display
        self.program = program
        self.artifacts = artifacts
        self.slow = slow
        # Where the directory list stands, to know the place of an entry in it.
        self.listed = None
        self._shots = 0
        self._copied = None

    # -- windows ----------------------------------------------------------

    def main_window(self, visible=True, timeout=30):
        def found():
            self.program.ensure_alive()
            ids = self.display.find(MAIN_CAPTION, visible)
            if ids:
                return ids[0]
            ids = self.display.find_prefix(ARMED_CAPTION + " ", visible)
            return ids[0] if ids else None

        return wait_for("the main window", found, timeout)

    def media_window(self, timeout=30):
        def found():
            self.program.ensure_alive()
            ids = self.display.find(MEDIA_CAPTION)
            return ids[0] if ids else None

        window = wait_for("the media window", found, timeout)
        size = self.display.geometry(window)[2:]
        check(self._designed(size, MEDIA_CLIENT),
              f"media window client area {size}, designed {MEDIA_CLIENT}")
        return window

    def _designed(self, size, designed):
        # Scaled, a size may come out a pixel short of the exact product.
        scale = self.display.scale
        return all(abs(got - want * scale) <= (0 if scale == 1 else 1)
                   for got, want in zip(size, designed))

    def off_centre(self, window):
        """How far the framed window's top left corner lies from where it would be
        with the window in the middle of the screen, in pixels (x, y)."""
        left, top, width, height = self.display.frame(window)
        screen_width, screen_height = self.display.screen_size()
        return left - (screen_width - width) / 2, top - (screen_height - height) / 2

    def expect_centred(self, window, name):
        dx, dy = self.off_centre(window)
        log(f"{name}: {dx:+.1f}, {dy:+.1f} px off the centre of the screen")
        # Before a window is first shown the toolkit cannot know the frame the window
        # manager will add, so a title bar's worth is let through.
        check(abs(dx) <= 16 and abs(dy) <= 16, f"{name} is not in the middle of the screen")

    def expect_exactly_centred(self, window, name):
        """The framed window's centre within a pixel of the screen's."""
        dx, dy = self.off_centre(window)
        log(f"{name}: {dx:+.1f}, {dy:+.1f} px off the centre of the screen")
        check(abs(dx) <= 1 and abs(dy) <= 1,
              f"{name}: its frame lies {dx:+.1f}, {dy:+.1f} px off the centre of the screen")

    def wait_gone(self, title, timeout=30):
        wait_for(f"no visible window {title!r}", lambda: not self.display.find(title), timeout)

    def shot(self, window, name):
        """A picture of the window with its frame, named after the desktop too."""
        self._shots += 1
        name = f"{self.display.desktop}-{name}"
        self.display.screenshot(window, os.path.join(self.artifacts, f"{self._shots:02d}-{name}.png"))

    # -- controls ---------------------------------------------------------

    def click(self, window, control, double=False):
        controls = MEDIA if control in MEDIA and self._is_media(window) else MAIN
        x, y = controls[control].centre
        scale = self.display.scale
        self.display.click(window, int(x * scale), int(y * scale), double)

    def _is_media(self, window):
        return self.display.title(window) == MEDIA_CAPTION

    def settle(self, window, box, timeout=10):
        """Waits until the control's picture stays the same for a moment."""
        previous = [None]

        def same():
            area = self._area(window, box)
            steady = previous[0] is not None and (area == previous[0]).all()
            previous[0] = area
            return steady

        wait_for("the window to settle", same, timeout, interval=0.15)

    def ticks(self, window):
        picture = self.display.pixels(window)
        return {name: tick_state(picture, MAIN[name]) for name in ("Check1", "Check2", "Check3")}

    def expect_ticks(self, window, check1, check2, check3, when):
        want = {"Check1": check1, "Check2": check2, "Check3": check3}
        seen = [None]

        def shown():
            seen[0] = self.ticks(window)
            return seen[0] == want

        try:
            wait_for(f"the options {want} ({when})", shown, 10)
        except CaseFailure:
            raise CaseFailure(f"options {seen[0]}, wanted {want} ({when})") from None
        log(f"options as wanted ({when}): {want}")

    def tick(self, window, name):
        before = wait_for(f"{name} painted",
                          lambda: (lambda t: None if t is None else [t])(self.ticks(window)[name]),
                          10)[0]
        self.click(window, name)
        wait_for(f"{name} to change", lambda: self.ticks(window)[name] is (not before), 10)

    def read_text(self, window, control):
        """The text of a text box, as the user gets it: select all and copy."""
        self.click(window, control)
        return self.copy("ctrl+a", "ctrl+c", what=control)

    def copy(self, *keys, what):
        """Presses the keys that copy to the clipboard and gives what arrived there."""
        self.display.key(*keys)
        # The program answers for the clipboard once it has handled the keys; until
        # then the clipboard may hold what was copied before.
        deadline = time.monotonic() + (6 if self.slow else 2)
        text = self.display.clipboard()
        while (text is None or text == self._copied) and time.monotonic() < deadline:
            time.sleep(0.1)
            text = self.display.clipboard()
        check(text is not None, f"nothing copied from {what}")
        self._copied = text
        return text

    def set_text(self, window, control, text):
        """Types `text` into the field as a user does, and sees that it is there: keys
        sent before the window manager has given the window the keyboard are lost
        (on a loaded machine that takes a while), and are typed once more."""
        for attempt in (1, 2):
            self.click(window, control)
            wait_for(f"{control} to have the keyboard", lambda: self.display.focused(window), 10)
            self.display.key("ctrl+a", "BackSpace")
            self.display.type(text)
            shown = self.read_text(window, control)
            if shown == text:
                return
            log(f"typed {text!r} into {control}, which shows {shown!r}"
                + (": typing it once more" if attempt == 1 else ""))
        raise CaseFailure(f"typed {text!r} into {control} twice; it shows {shown!r}")

    def field_blank(self, window, control):
        return field_is_blank(self.display.pixels(window), MEDIA[control])

    # -- the lists of the media window -----------------------------------

    def choose(self, window, control, index, double=False):
        """Selects entry `index` of a list with the keyboard, then clicks it (twice to
        open a folder) where it is highlighted."""
        box = MEDIA[control]
        # Focus the list by a click on its first row: clicking where no entry is
        # would clear the selection, which Home does not bring back on the first entry.
        self.display.click(window, box.left + box.width // 2, box.top + 10)
        self.display.key("Home", *(["Down"] * index))
        self.settle(window, box)
        band = wait_for(f"a highlighted entry in {control}",
                        lambda: highlighted_rows(self.display.pixels(window), box), 10)
        before = self._area(window, box)
        self.display.click(window, box.left + box.width // 2, (band[0] + band[1]) // 2, double)
        if double:
            # Opening a folder (or finding it gone) fills the list anew.
            wait_for(f"{control} to show another folder",
                     lambda: not (self._area(window, box) == before).all(), 20 if self.slow else 10)
        self.settle(window, box)

    def _area(self, window, box):
        picture = self.display.pixels(window)
        return picture[box.top:box.top + box.height, box.left:box.left + box.width].copy()

    def open_folder(self, window, path):
        """Opens `path` in the directory list, which shows `self.listed` now,
        one folder at a time through the entries the user sees."""
        current = self.listed
        target_parts = [part for part in path.split("/") if part]
        while current != path:
            entries = folder_entries(current) if os.path.isdir(current) else (
                ["/"] + [part for part in current.split("/") if part])
            current_parts = [part for part in current.split("/") if part]
            common = 0
            while (common < len(current_parts) and common < len(target_parts)
                   and current_parts[common] == target_parts[common]):
                common += 1
            if common < len(current_parts):
                # Up: the ancestor entry, one below the root per level.
                index = common
                current = "/" + "/".join(current_parts[:common])
            else:
                name = target_parts[common]
                index = entries.index(name, len(current_parts) + 1)
                current = "/" + "/".join(target_parts[:common + 1])
            self.choose(window, "Dir1", index, double=True)
        self.listed = path

    def choose_file(self, window, folder, name):
        self.choose(window, "File1", media_files(folder).index(name))

    # -- the main window --------------------------------------------------

    def check_main_size(self, window):
        size = self.display.geometry(window)[2:]
        check(self._designed(size, MAIN_CLIENT),
              f"main window client area {size}, designed {MAIN_CLIENT}")

    def arm(self, window, seconds_needed, text_for):
        """Types a time for the current minute and presses OK, at a moment that leaves
        at least `seconds_needed` of the minute; gives the moment of the click, the
        start of the minute and the text typed."""
        # Typing the time and reading it back: longer under the sanitizers and on few cores.
        margin = (8 if self.slow else 5) + (3 if FEW_CORES else 0)
        while True:
            now = time.time()
            left = 60 - now % 60
            if left >= seconds_needed + margin:
                break
            log(f"{left:.0f} s left in this minute, waiting for the next")
            time.sleep(left + 0.3)
        minute = now - now % 60
        text = text_for(time.localtime(now))
        self.set_text(window, "Text1", text)
        # Taken before the click: the program's timer cannot start earlier.
        armed_at = time.time()
        self.click(window, "Command2")
        check(armed_at - minute <= 60 - seconds_needed,
              f"armed {armed_at - minute:.1f} s into the minute, too late for the check")
        log(f"armed with {text!r} at {armed_at - minute:.1f} s into the minute")
        return armed_at, minute, text

    def expect_armed(self, window, text):
        caption = ARMED_CAPTION + " " + text
        wait_for(f"caption {caption!r}", lambda: self.display.title(window) == caption, 10)
        wait_for("the main window minimised", lambda: self.display.state(window) == "Iconic", 10)

    def restore(self, window):
        """Brings a minimised window back, as its task bar button does, and waits
        until the window manager has put it in place."""
        self.display.activate(window)
        wait_for("the window restored", lambda: self.display.state(window) == "Normal", 10)
        previous = [None]

        def steady():
            place = self.display.geometry(window)
            same = place == previous[0]
            previous[0] = place
            return same

        wait_for("the window in place", steady, 10, interval=0.2)

    def close(self, window):
        """Closes a window as a user does, through the window manager."""
        self.display.close_by_keyboard(window)

    def quit(self):
        """Closes the main window, which ends the program."""
        window = self.main_window()
        self.close(window)
        status = self.program.wait_exit(60 if self.slow else 20)
        if status != 0:
            raise CaseFailure(f"otboy ended with status {status}:\n{self.program.output()[-4000:]}")
        log("otboy ended with status 0")
