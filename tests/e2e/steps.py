# SPDX-License-Identifier: MIT
"""The steps the end-to-end cases share: the network and the files a case sets up,
the media window walked, the alarm run awaited and checked, the boxes read."""

import os
import re
import time

from basics import CaseFailure, check, log, wait_for
from display import ARMED_CAPTION, MAIN_CAPTION, MEDIA_CAPTION
from sound import make_sine

HH_MM = "%H:%M"
FILE_HZ = 440
OTHER_HZ = 550
TRICKY_HZ = 660
TONE_HZ = 1000
TONE_S = 5.0
CONNECTIONS = [("Проводное соединение 1", "802-3-ethernet", "eth0"),
               ("Билайн DSL", "pppoe", "dsl0"),
               ("МТС Коннект", "gsm", "wwan0")]
DISCONNECTED = "Отключенно"
TRAIL = re.compile(r"^otboy: (\d\d:\d\d) ([^:]+): (.*)$")


def now_text(lt):
    return time.strftime(HH_MM, lt)


def quoted(path):
    return f'"{path}"'


# ---------------------------------------------------------------------------
# Shared steps


def add_network(s):
    """An ethernet connection (never to be hung up) and two dial-up ones."""
    paths = s.bus.add_connections(CONNECTIONS)
    return paths[0], paths[1:]


def open_media_by_alarm_option(s, main):
    s.app.click(main, "Check3")
    media = s.app.media_window()
    s.app.wait_gone(MAIN_CAPTION)
    check(s.display.find(MAIN_CAPTION, visible=False), "the main window went away instead of hiding")
    return media


def try_file(s, media, folder, name, hz):
    """Chooses a file, PLAY (its sound must reach the sink), reads the command
    field, STOP (the sound must end); gives the command text."""
    s.app.choose_file(media, folder, name)
    started = time.time()
    s.app.click(media, "PLAY")
    spans = wait_for(f"{name} at the sink", lambda: s.recorder.spans(hz, since=started),
                     10 + s.slack)
    log(f"{name}: sound {spans[0][0] - started:.2f} s after PLAY")
    command = s.app.read_text(media, "Text1")
    stopped = time.time()
    s.app.click(media, "STOP")
    wait_for(f"{name} to stop", lambda: (lambda sp: sp and sp[-1][1] < time.time() - 0.6)(
        s.recorder.spans(hz, since=started)), 10 + s.slack)
    spans = s.recorder.spans(hz, since=started)
    check(len(spans) == 1, f"{name}: sound in {len(spans)} pieces after one PLAY: {spans}")
    check(spans[0][1] <= stopped + 0.7 + (1.0 if s.slow else 0),
          f"{name}: still sounding {spans[0][1] - stopped:.2f} s after STOP")
    wait_for("the command field emptied by STOP", lambda: s.app.field_blank(media, "Text1"), 10)
    return command


def copi(s, media):
    s.app.click(media, "COPI")
    s.app.wait_gone(MEDIA_CAPTION)
    check(not s.display.find(MEDIA_CAPTION, visible=False), "the media window is still loaded")
    try:
        return s.app.main_window()
    except CaseFailure:
        hidden = s.display.find(MAIN_CAPTION, visible=False)
        if hidden and s.display.state(hidden[0]) == "Withdrawn":
            raise CaseFailure("after COPI the main window exists but is withdrawn: not mapped, "
                              "not managed by the window manager, so no window shows") from None
        raise


def await_run(s, main, armed_at, done, what):
    """Watches the armed program through the matching tick until `done()`; gives
    the moment the main window was seen restored."""
    restored = None
    deadline = armed_at + 15 + TONE_S + s.slack
    while True:
        s.program.ensure_alive()
        asked = time.time()
        if restored is None:
            if s.display.state(main) == "Normal":
                restored = time.time()
                log(f"main window restored {restored - armed_at:.2f} s after OK")
            else:
                # The restore came after this: what the program shows after its restore
                # (a box, say) may be seen before the restore itself is.
                s.unrestored_at = asked
        if restored is not None and done():
            return restored
        if time.time() > deadline:
            raise CaseFailure(f"no {what} by {deadline - armed_at:.0f} s after OK "
                              f"(restored: {restored is not None}; calls: {s.bus.all_calls()})")
        time.sleep(0.1)


def requests_sent(s, dialups=()):
    """The shutdown request went out and every dial-up connection was hung up."""
    return lambda: (s.bus.calls("systemd", "StartUnit") and len(
        s.bus.calls("networkmanager", "DeactivateConnection")) >= len(dialups))


def expect_quiet(s, since, until, what):
    """Nothing reached the mocks and the sink in that time: no action ran."""
    calls = [call for call in s.bus.all_calls() if since <= call[0] <= until]
    check(not calls, f"{what}: calls reached the mocks: {calls}")
    if s.recorder is not None:
        loud = s.recorder.loud_spans(since=since)
        loud = [span for span in loud if span[0] <= until]
        check(not loud, f"{what}: sound reached the sink: {loud}")
    log(f"{what}: no call, no sound for {until - since:.0f} s")


def check_run(s, armed_at, restored, file_hz=None, tone=True, dialups=(), ethernet=None,
              logind=True, systemd=True, shutdown=True):
    """The actions of one matching tick, each where a user or a service sees it,
    in the order alarm, hang-up, shutdown; gives the time of the last one."""
    check(armed_at + 14.5 <= restored <= armed_at + 15 + s.slack,
          f"restored {restored - armed_at:.2f} s after OK, not at the first tick (15 s)")
    last = restored - 0.5  # the window's state is looked at ten times a second
    if s.recorder is not None:
        if file_hz is not None:
            spans = s.recorder.spans(file_hz, since=armed_at + 1)
            check(len(spans) == 1, f"the alarm file sounded {len(spans)} times: {spans}")
            file_on = spans[0][0]
            check(file_on >= restored - 0.5, "the file sounded before the window was restored")
            log(f"alarm file at the sink {file_on - armed_at:.2f} s after OK")
        if tone:
            spans = s.recorder.spans(TONE_HZ, since=armed_at + 1)
            check(len(spans) == 1, f"the tone sounded {len(spans)} times: {spans}")
            tone_on, tone_off = spans[0]
            length = tone_off - tone_on
            check(abs(length - TONE_S) <= 0.4, f"the tone lasted {length:.2f} s")
            check(tone_on >= restored - 0.5, "the tone sounded before the window was restored")
            if file_hz is not None:
                check(file_on <= tone_on + 0.1,
                      f"the tone came {file_on - tone_on:.2f} s before the file")
            log(f"tone {TONE_HZ} Hz {tone_on - armed_at:.2f} to {tone_off - armed_at:.2f} s "
                f"after OK ({length:.2f} s)")
            last = tone_off - 0.5  # the sink's clock and ours agree to a few frames

    hangups = s.bus.calls("networkmanager", "DeactivateConnection")
    hung_up = sorted(args for _, args in hangups)
    check(hung_up == sorted(quoted(path) for path in dialups),
          f"hung up {hung_up}, wanted each of {list(dialups)} once")
    if ethernet is not None:
        check(quoted(ethernet) not in hung_up, "the ethernet connection was hung up")
    for t, args in hangups:
        check(t >= last, f"hang-up {args} {last - t:.2f} s before the alarm ended")
    if hangups:
        last = max(t for t, _ in hangups)
        log(f"hung up {len(hangups)} connections {last - armed_at:.2f} s after OK")

    power_off = s.bus.calls("logind", "PowerOff")
    if shutdown and logind:
        # Never interactive: a password asked at night would be answered in the morning.
        check(len(power_off) == 1 and power_off[0][1] == "False",
              f"logind PowerOff calls: {power_off}")
        check(power_off[0][0] >= last, "logind PowerOff came before the hang-up")
        last = power_off[0][0]
        log(f"logind PowerOff(false) {last - armed_at:.2f} s after OK")
    else:
        check(not power_off, f"logind PowerOff calls: {power_off}")

    start_unit = s.bus.calls("systemd", "StartUnit")
    if shutdown and systemd:
        check(len(start_unit) == 1
              and start_unit[0][1] == '"poweroff.target" "replace-irreversibly"',
              f"systemd StartUnit calls: {start_unit}")
        check(start_unit[0][0] >= last, "systemd StartUnit came before the earlier actions")
        last = start_unit[0][0]
        log(f"systemd StartUnit(poweroff.target) {last - armed_at:.2f} s after OK")
    else:
        check(not start_unit, f"systemd StartUnit calls: {start_unit}")
    forced = s.bus.calls("systemd", "PowerOff")
    check(not forced, f"systemd PowerOff (a forced power-off) was called: {forced}")
    return last


def onsets(s, since, file_hz):
    """When the file and the tone began to sound, since `since`."""
    if s.recorder is None:
        return None
    return {hz: [round(a, 2) for a, _ in s.recorder.spans(hz, since=since)]
            for hz in (file_hz, TONE_HZ)}


def expect_no_second_run(s, armed_at, minute, file_hz=FILE_HZ):
    """A later tick inside the same minute does nothing: the timer is off."""
    second_tick = armed_at + 30
    check(second_tick < minute + 60 - 1, "no second tick inside the minute to watch")
    before = (s.bus.all_calls(), onsets(s, armed_at + 1, file_hz))
    wait_for("a second tick", lambda: time.time() > second_tick + 2 + s.slack / 5, 60)
    s.program.ensure_alive()
    after = (s.bus.all_calls(), onsets(s, armed_at + 1, file_hz))
    check(before == after, f"a second run: {before} then {after}")
    log("no second run at the next tick of that minute")


def expect_no_box_before(s, moment):
    """No window but the program's two showed up before `moment`; gives those after."""
    early = [w for w in s.watch.unexpected if w[0] <= moment]
    check(not early, f"windows shown before the shutdown requests: {early}")
    return [w for w in s.watch.unexpected if w[0] > moment]


def expect_no_box(s):
    check(not s.watch.unexpected, f"unexpected windows: {s.watch.unexpected}")


def read_box(s, window):
    """The text of a message box (copied with Ctrl+C, as Qt's boxes allow), then OK."""
    s.display.activate(window)
    text = s.app.copy("ctrl+c", what="the box")
    s.display.key("Return")
    return text


def main_after_run(s, main, text, options=(True, True, True), hung_up=True):
    """Nothing the user set is lost: caption, options; the time field says it hung
    up, or keeps the time when the hang-up failed."""
    caption = s.display.title(main)
    check(caption == f"{ARMED_CAPTION} {text}", f"caption after the run: {caption!r}")
    s.app.expect_ticks(main, *options, "after the run")
    if options[0]:
        field = s.app.read_text(main, "Text1")
        wanted = DISCONNECTED if hung_up else text
        check(field == wanted, f"time field after the hang-up: {field!r}, not {wanted!r}")


def music_folder(s, seconds=3):
    folder = os.path.join(s.home, "Музыка")
    os.makedirs(folder)
    make_sine(os.path.join(folder, "Будильник.wav"), FILE_HZ, seconds)
    make_sine(os.path.join(folder, "Другое.MP3"), OTHER_HZ, 1)
    os.makedirs(os.path.join(s.home, "Документы"))
    return folder


def hand_over(s, media, folder, name="Будильник.wav", hz=FILE_HZ):
    """In the media window: PLAY the file (heard at `hz`), STOP, COPI; gives the main window."""
    command = try_file(s, media, folder, name, hz)
    check(command == f"play {folder}/{name}", f"command field after PLAY: {command!r}")
    return copi(s, media)


def choose_alarm_file(s, main, folder, name="Будильник.wav", hz=FILE_HZ):
    """From the main window: "Будильник", browse, PLAY, STOP, COPI; gives the main window."""
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    main = hand_over(s, media, folder, name, hz)
    check(s.display.title(main) == MAIN_CAPTION, "the main window's caption changed")
    s.app.expect_ticks(main, False, False, True, "after COPI")
    return main


ALL_MOCKS = ["--networkmanager", "--logind", "--systemd"]


def trail(s):
    """The program's trail lines as (hh:mm, action, outcome), other output left out."""
    lines = []
    for line in s.program.output().splitlines():
        found = TRAIL.match(line)
        if found:
            lines.append(found.groups())
    return lines
