# SPDX-License-Identifier: MIT
"""End-to-end cases. Window manners: centred frames, task bar entries, Enter on buttons, the first typing."""

import os
import time

from steps import ALL_MOCKS, copi, music_folder
from basics import check, log, wait_for
from display import ARMED_CAPTION, MAIN_CAPTION, MEDIA_CAPTION
from sound import make_sine

# Tab from the time field: Check1, Check2, Check3, the picture button, OK.
TABS_TO_OK = 5
NEVER = "99:99"  # a time the clock never shows: armed, and nothing fires


def open_media_by_alarm_option(s, main):
    """"Будильник" opens the media window and hides the main window, armed or not."""
    s.app.click(main, "Check3")
    media = s.app.media_window()
    wait_for("the main window hidden", lambda: s.display.state(main) == "Withdrawn"
             or main not in s.display.find(s.display.title(main)), 10)
    return media


def expect_tool_window(s, media):
    """A title bar with a close box, no task bar entry; of the title bar's actions
    only the close box (and moving)."""
    left, top, _, _ = s.display.frame(media)
    client_left, client_top, _, _ = s.display.geometry(media)
    log(f"media window: title bar {client_top - top} px, border {client_left - left} px")
    check(client_top - top >= 15, f"the media window has no title bar ({client_top - top} px)")
    if s.display.desktop == "gnome":
        seen = s.display.shell_window(media)
        log(f"media window as the shell has it: {seen}")
        check(seen["decorated"], "the shell draws no frame around the media window")
        # GNOME has no task bar: what reaches a window covered by others is the window
        # switcher (Alt+Tab) and the overview, and the main window is hidden meanwhile.
        switcher = s.display.tab_list()
        log(f"the window switcher offers {switcher}")
        check(MEDIA_CAPTION in switcher, f"Alt+Tab cannot reach the media window: {switcher}")
        check(seen["canClose"] and not seen["canMinimize"] and not seen["canMaximize"],
              f"the media window's title bar offers: {seen}")
        return
    state = s.display.atoms(media, "_NET_WM_STATE")
    actions = s.display.atoms(media, "_NET_WM_ALLOWED_ACTIONS")
    log(f"media window: state {state}, actions {actions}, "
        f"Motif hints {s.display.xprop_text(media, '_MOTIF_WM_HINTS').strip()}")
    check("_NET_WM_STATE_SKIP_TASKBAR" in state, f"the media window has a task bar entry: {state}")
    offered = [a for a in actions if "MINIMIZE" in a or "MAXIMIZE" in a or "FULLSCREEN" in a]
    check(not offered, f"the media window offers {offered}")
    check("_NET_WM_ACTION_CLOSE" in actions, f"the media window cannot be closed: {actions}")


def expect_minimise_refused(s, media):
    """Minimised by another program while the main window is hidden, the media
    window comes back: no window of the program would be left to reach."""
    s.display.xdotool("windowminimize", str(media))
    time.sleep(1.0)
    wait_for("the media window back", lambda: s.display.state(media) == "Normal"
             and s.display.find(MEDIA_CAPTION), 10)
    log("the media window minimised from outside came back")


def expect_maximise_refused(s, main):
    """The main window offers no maximise: a double click on its title bar (openbox
    maximises a window it may resize) leaves it as it was."""
    before = s.display.frame(main)
    left, top, width, _ = before
    s.display.double_click_at(left + width // 3, top + 8)
    time.sleep(1.5)

    def settled():
        state = s.display.atoms(main, "_NET_WM_STATE")
        return not any("MAXIMIZED" in a for a in state) and s.display.frame(main) == before

    wait_for("the main window as it was, not maximised", settled, 10)
    log("a double click on the title bar left the main window as it was")


def first_typing(s, main):
    """Right after start: type a time, Tab to OK, Return."""
    s.display.type(NEVER)
    s.display.key(*(["Tab"] * TABS_TO_OK), "Return")
    s.app.expect_armed(main, NEVER)
    log(f"typed {NEVER!r} at once and Return on OK armed {ARMED_CAPTION} {NEVER}")


def manners(s):
    main = s.start_program()
    s.app.expect_exactly_centred(main, "the main window")
    s.app.shot(main, "main-at-start")
    actions = s.display.atoms(main, "_NET_WM_ALLOWED_ACTIONS")
    check("_NET_WM_ACTION_MINIMIZE" in actions, f"the main window cannot be minimised: {actions}")
    check("_NET_WM_STATE_SKIP_TASKBAR" not in s.display.atoms(main, "_NET_WM_STATE"),
          "the main window has no task bar entry")
    expect_maximise_refused(s, main)
    # The double click took the focus to the title bar: give it back to the window.
    s.display.activate(main)

    first_typing(s, main)
    s.app.restore(main)
    media = open_media_by_alarm_option(s, main)
    s.app.expect_exactly_centred(media, "the media window")
    s.app.shot(media, "media-at-start")
    expect_tool_window(s, media)
    expect_minimise_refused(s, media)
    s.app.shot(media, "media-after-minimise")

    # Closed, it brings back the main window as it was: armed, and not minimised.
    s.app.close(media)
    s.app.wait_gone(MEDIA_CAPTION)
    main = s.app.main_window()
    wait_for("the main window shown", lambda: s.display.state(main) == "Normal", 10)
    check(s.display.title(main) == f"{ARMED_CAPTION} {NEVER}", "the arming was lost")
    s.app.shot(main, "main-after-closing-media")
    s.app.quit()


def manners_hidpi(s):
    """The same at 144 DPI, where Qt scales every window by 1.5."""
    manners(s)


def handover_restored(s):
    """Armed, brought back from the task bar, then "Будильник" and COPI (and again
    with the media window closed by its close box, and by Alt+F4): the main window
    comes back shown, not minimised with nothing of the program on screen, and
    where it was."""
    folder = music_folder(s)
    main = s.start_program()
    first_typing(s, main)
    s.app.restore(main)
    place = s.display.frame(main)
    for way in ("COPI", "close box", "Alt+F4"):
        if way != "COPI":
            s.app.tick(main, "Check3")  # untick: the next tick opens the media window
            s.app.click(main, "Command2")
            s.app.expect_armed(main, NEVER)
            s.app.restore(main)
        media = open_media_by_alarm_option(s, main)
        if way == "COPI":
            s.app.open_folder(media, folder)
            s.app.choose_file(media, folder, "Будильник.wav")
            main = copi(s, media)
        else:
            if way == "close box":
                s.display.click_close_box(media)
            else:
                s.app.close(media)
            s.app.wait_gone(MEDIA_CAPTION)
            main = s.app.main_window()
        time.sleep(1.0)  # a window manager maps a window minimised at once, or not at all
        state = s.display.state(main)
        check(state == "Normal", f"after {way} the main window is {state}, not shown")
        check(s.display.title(main) == f"{ARMED_CAPTION} {NEVER}", f"{way}: the arming was lost")
        s.app.expect_ticks(main, False, False, True, f"after {way}")
        s.app.shot(main, f"main-after-{way.replace(' ', '-')}")
        now = s.display.frame(main)
        log(f"after {way} the main window is shown, still armed, its frame at {now[:2]} "
            f"(was {place[:2]})")
        check(all(abs(a - b) <= 1 for a, b in zip(now, place)),
              f"after {way} the main window moved from {place} to {now}")
    s.app.quit()


def round_trips(s):
    """Five times "Будильник" and COPI: the main window stays where it was within a
    pixel; both windows are centred within a pixel when they first show."""
    folder = music_folder(s)
    main = s.start_program()
    s.app.expect_exactly_centred(main, "the main window")
    place = s.display.frame(main)
    seen = [place[:2]]
    for trip in range(1, 6):
        media = open_media_by_alarm_option(s, main)
        if trip == 1:
            s.app.expect_exactly_centred(media, "the media window")
        s.app.listed = s.home  # a media window loaded afresh lists the home folder
        s.app.open_folder(media, folder)
        s.app.choose_file(media, folder, "Будильник.wav")
        main = copi(s, media)
        s.app.tick(main, "Check3")  # untick, so the next tick opens the media window again
        now = s.display.frame(main)
        seen.append(now[:2])
        check(all(abs(a - b) <= 1 for a, b in zip(now, place)),
              f"round trip {trip}: the main window moved from {place} to {now} ({seen})")
    log(f"the main window's frame over five round trips: {seen}")
    s.app.shot(main, "main-after-five-round-trips")
    s.app.quit()


KOI8_HZ = 770


def koi8_name(s):
    """A WAV whose name is KOI8-R bytes on this UTF-8 system plays at its own frequency."""
    folder = os.path.join(s.home, "КОИ-8")
    os.makedirs(folder)
    encoded = os.path.join(os.fsencode(folder), "будильник.wav".encode("koi8-r"))
    make_sine(os.path.join(folder, "tmp.wav"), KOI8_HZ, 3)
    os.rename(os.path.join(folder, "tmp.wav").encode(), encoded)
    check(os.listdir(os.fsencode(folder)) == [os.path.basename(encoded)], "fixture")
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose(media, "File1", 0)
    s.app.shot(media, "media-koi8-name")
    started = time.time()
    s.app.click(media, "PLAY")
    spans = wait_for(f"{KOI8_HZ} Hz at the sink", lambda: s.recorder.spans(KOI8_HZ, since=started),
                     10 + s.slack)
    log(f"the KOI8-R named file sounded {spans[0][0] - started:.2f} s after PLAY")
    s.app.click(media, "STOP")
    main = copi(s, media)
    check(s.display.title(main) == MAIN_CAPTION, "the main window's caption changed")
    s.app.quit()


CASES = {
    "manners": (manners, {"bus": ALL_MOCKS, "sound": True}),
    "manners_hidpi": (manners_hidpi, {"bus": ALL_MOCKS, "sound": True, "dpi": 144}),
    "handover_restored": (handover_restored, {"bus": ALL_MOCKS, "sound": True}),
    "round_trips": (round_trips, {"bus": ALL_MOCKS, "sound": True}),
    "koi8_name": (koi8_name, {"bus": ALL_MOCKS, "sound": True}),
}
