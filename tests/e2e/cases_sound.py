# SPDX-License-Identifier: MIT
"""End-to-end cases. Sound trouble: leaked streams, a frozen sound server, huge files, odd file names."""

import os
import signal
import struct
import time

import numpy as np

from steps import (ALL_MOCKS, FILE_HZ, OTHER_HZ, TONE_HZ, add_network, await_run, check_run,
                   trail, choose_alarm_file, copi, expect_no_box, hand_over, main_after_run,
                   music_folder, now_text, open_media_by_alarm_option, requests_sent)
from basics import check, log, run, wait_for
from display import ARMED_CAPTION
from sound import make_sine

# The hang-up and the shutdown requests after the window came back, whatever the sound does.
REQUESTS_WITHIN_S = 7.0


def sound_server_pid():
    """The case's own PulseAudio: the one started with its folder's script."""
    script = os.path.join(os.environ["OTBOY_SOUND_DIR"], "server.pa").encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if words and os.path.basename(words[0]) == b"pulseaudio" and script in words:
            return int(entry)
    raise AssertionError("the case's sound server is not found")


def streams():
    """The playback streams the sound server holds (one line each)."""
    out = run(["pactl", "list", "short", "sink-inputs"]).stdout.decode()
    return [line for line in out.splitlines() if line.strip()]


def requests_within(s, restored, dialups, bound=REQUESTS_WITHIN_S):
    """Every dial-up connection hung up, then both power-off requests, all within
    `bound` seconds of the window coming back; gives the time of the last."""
    hangups = s.bus.calls("networkmanager", "DeactivateConnection")
    power_off = s.bus.calls("logind", "PowerOff")
    start_unit = s.bus.calls("systemd", "StartUnit")
    check(len(hangups) == len(dialups), f"hang-ups: {hangups}")
    check(len(power_off) == 1, f"logind PowerOff calls: {power_off}")
    check(len(start_unit) == 1, f"systemd StartUnit calls: {start_unit}")
    check(max(t for t, _ in hangups) <= power_off[0][0] <= start_unit[0][0],
          f"out of order: {s.bus.all_calls()}")
    allowed = bound + (s.slack if s.slow else 0)
    for what, t in (("hang-up", hangups[-1][0]), ("logind PowerOff", power_off[0][0]),
                    ("systemd StartUnit", start_unit[0][0])):
        log(f"{what} {t - restored:.2f} s after the window came back")
        check(t - restored <= allowed,
              f"{what} {t - restored:.2f} s after the window came back (allowed {allowed:.0f} s)")
    return start_unit[0][0]


def sound_frozen_server(s):
    """The sound server stops answering (SIGSTOP) after OK: at the alarm the window
    comes back and the hang-up and both power-off requests go out within 7 s; when
    the server wakes the program is still there and ends cleanly."""
    folder = music_folder(s)
    _, dialups = add_network(s)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    server = sound_server_pid()
    os.kill(server, signal.SIGSTOP)
    log(f"sound server {server} stopped {time.time() - armed_at:.2f} s after OK")
    try:
        restored = await_run(s, main, armed_at, requests_sent(s, dialups), "hang-up and shutdown")
        requests_within(s, restored, dialups)
        s.app.shot(main, "main-after-run-server-frozen")
    finally:
        os.kill(server, signal.SIGCONT)
    log("sound server woken")
    time.sleep(3)  # the pipelines held up in it carry on now
    s.program.ensure_alive()
    main_after_run(s, main, text)
    expect_no_box(s)
    s.app.quit()


def huge_wav(path, size):
    """A WAV of `size` bytes, silent but for its header: holes made by truncate."""
    rate, channels, bits = 44100, 2, 16
    data = min(size - 44, 0xFFFFFFFF - 36)
    header = (b"RIFF" + struct.pack("<I", data + 36) + b"WAVEfmt "
              + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * bits // 8,
                            channels * bits // 8, bits)
              + b"data" + struct.pack("<I", data))
    with open(path, "wb") as out:
        out.write(header)
        out.truncate(size)


def sound_huge_file(s):
    """An 8 GiB WAV of silence as the alarm: the tone still sounds, and the hang-up
    and both power-off requests go out within 7 s of the window coming back."""
    folder = os.path.join(s.home, "Музыка")
    os.makedirs(folder)
    name = "Огромный.wav"
    huge_wav(os.path.join(folder, name), 8 << 30)
    _, dialups = add_network(s)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, name)
    s.app.click(media, "PLAY")
    command = s.app.read_text(media, "Text1")
    check(command == f"play {folder}/{name}", f"command field after PLAY: {command!r}")
    s.app.click(media, "STOP")
    wait_for("the command field emptied by STOP", lambda: s.app.field_blank(media, "Text1"), 10)
    main = copi(s, media)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)

    restored = await_run(s, main, armed_at, requests_sent(s, dialups), "hang-up and shutdown")
    requests_within(s, restored, dialups)
    check_run(s, armed_at, restored, dialups=dialups)
    main_after_run(s, main, text)
    expect_no_box(s)
    s.app.quit()


def sound_previews(s):
    """Thirty previews played to their end without STOP give their streams back; the
    alarm file and the tone are heard afterwards."""
    folder = music_folder(s)
    shorts = [f"Короткий {n}.wav" for n in range(1, 4)]
    for short in shorts:
        make_sine(os.path.join(folder, short), OTHER_HZ, 0.3)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    started = time.time()
    for short in shorts:
        s.app.choose_file(media, folder, short)
        for _ in range(10):
            s.app.click(media, "PLAY")
            time.sleep(0.45)  # past its end: the next PLAY plays it again
    wait_for("the previews over", lambda: (lambda sp: sp and sp[-1][1] < time.time() - 0.6)(
        s.recorder.spans(OTHER_HZ, since=started)), 10 + s.slack)
    heard = s.recorder.spans(OTHER_HZ, since=started)
    log(f"{len(heard)} previews heard")
    check(len(heard) >= 25, f"only {len(heard)} of 30 previews heard: {heard}")
    wait_for("no stream left by a preview that ended", lambda: not streams(), 5 + s.slack)

    s.app.choose_file(media, folder, "Будильник.wav")
    main = hand_over(s, media, folder)
    armed_at, _, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)

    def tone_over():
        spans = s.recorder.spans(TONE_HZ, since=armed_at + 1)
        return spans and spans[-1][1] < time.time() - 0.6

    restored = await_run(s, main, armed_at, tone_over, "tone")
    check_run(s, armed_at, restored, file_hz=FILE_HZ, shutdown=False)
    wait_for("no stream left once the alarm ended", lambda: not streams(), 10 + s.slack)
    expect_no_box(s)
    s.app.quit()


def make_avi(path, seconds):
    """A picture of 160 by 120 with a 440 Hz sound, as an AVI of motion JPEG."""
    frames = int(seconds * 25)
    run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "!",
         "video/x-raw,width=160,height=120,framerate=25/1", "!", "jpegenc", "!", "avimux",
         "name=m", "!", "filesink", f"location={path}", "audiotestsrc",
         f"num-buffers={int(seconds * 44)}", "freq=440", "volume=0.5", "!",
         "audio/x-raw,format=S16LE,rate=44100,channels=2", "!", "m."])


def sound_video_window(s):
    """PLAY on an AVI: its picture's window is named after the file, carries the
    program's icon and lies over the media window, centred on it."""
    folder = music_folder(s)
    name = "утро.avi"
    make_avi(os.path.join(folder, name), 6)
    main = s.start_program()
    main_icon = s.display.xprop_text(main, "_NET_WM_ICON")
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, name)
    s.app.click(media, "PLAY")
    video = wait_for("the picture's window", lambda: s.display.find(name), 10 + s.slack)[0]

    def centred():
        mx, my, mw, mh = s.display.geometry(media)
        vx, vy, vw, vh = s.display.geometry(video)
        return abs((mx + mw / 2) - (vx + vw / 2)) <= 2 and abs((my + mh / 2) - (vy + vh / 2)) <= 2

    wait_for("the picture's window centred on the media window", centred, 5 + s.slack)
    log(f"media window {s.display.geometry(media)}, picture {s.display.geometry(video)}")
    check(s.display.geometry(video)[2:] == (160, 120), "the picture's window at the picture's size")
    check(main_icon and s.display.xprop_text(video, "_NET_WM_ICON") == main_icon,
          "the picture's window carries the main window's icon")
    s.app.click(media, "STOP")
    wait_for("the picture's window closed by STOP", lambda: not s.display.find(name), 10 + s.slack)
    others = [w for w in s.watch.unexpected if w[1] != video]
    check(not others, f"unexpected windows: {others}")
    copi(s, media)
    s.app.quit()


def playing_streams():
    """The playback streams the sound server holds that are not paused ("corked")."""
    out = run(["pactl", "list", "sink-inputs"], env={**os.environ, "LC_ALL": "C"}).stdout.decode()
    return len(streams()) - out.count("Corked: yes")


def mapped(s, library):
    """The program has this library loaded."""
    with open(f"/proc/{s.program.process.pid}/maps", encoding="utf-8", errors="replace") as maps:
        return library in maps.read()


def sound_ready_video(s):
    """An AVI as the alarm, armed for the next minute: from OK on it is made ready,
    its demuxer and decoders loaded, with nothing playing at the sound server,
    nothing heard and no picture shown; at its time it plays, picture and sound,
    once and whole."""
    folder = music_folder(s)
    name = "утро.avi"
    make_avi(os.path.join(folder, name), 2)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, name)
    main = copi(s, media)

    def next_minute(lt):
        return time.strftime("%H:%M", time.localtime(time.mktime(lt) - lt.tm_sec + 60))

    check(not mapped(s, "libgstavi"), "the AVI demuxer loaded before OK")
    armed_at, minute, text = s.app.arm(main, 20, next_minute)
    s.app.expect_armed(main, text)
    wait_for("the AVI demuxer and the picture decoder loaded",
             lambda: mapped(s, "libgstavi") and mapped(s, "libgstjpeg"), 10 + s.slack)
    # On GNOME the picture goes to a Wayland window of its own, which X does not list.
    x_pictures = s.display.desktop != "gnome"
    # Up to the minute's last second: ready, and nothing of it seen or heard.
    while time.time() < minute + 59:
        s.program.ensure_alive()
        check(not (x_pictures and s.display.find(name, visible=False)),
              "a picture's window before the time")
        check(s.display.state(main) == "Iconic", "the main window came back before the time")
        check(playing_streams() == 0, f"a stream playing before the time: {streams()}")
        time.sleep(0.5)
    heard = s.recorder.loud_spans(since=armed_at)
    check(not heard, f"sound before the time: {heard}")

    restored = wait_for("the main window restored at the time",
                        lambda: s.display.state(main) == "Normal" and time.time(),
                        minute + 60 + 15 + s.slack - time.time())
    check(restored <= minute + 60 + 15 + s.slack, "restored later than the first tick of the time")
    if x_pictures:
        wait_for("the picture's window at the time", lambda: s.display.find(name), 5 + s.slack)
    wait_for("the file and the tone heard", lambda: s.recorder.spans(TONE_HZ, since=restored - 1)
             and s.recorder.spans(FILE_HZ, since=restored - 1), 10 + s.slack)
    spans = s.recorder.spans(FILE_HZ, since=armed_at)
    check(len(spans) == 1, f"the alarm file sounded {len(spans)} times: {spans}")
    check(spans[0][0] >= restored - 0.5, "the file sounded before the window was restored")
    log(f"alarm file at the sink {spans[0][0] - restored:.2f} s after the restore seen")
    s.app.quit()


def differing(a, b):
    """The share of pixels that differ visibly between two pictures of one size."""
    return float((np.abs(a.astype(np.int16) - b.astype(np.int16)).max(axis=2) > 48).mean())


def sound_tone_alive(s):
    """During the five seconds of the tone the main window is drawn as it was
    before, and a click on OK then reaches no handler inside the tick: the window
    stays up until the hang-up and the shutdown requests have gone out."""
    folder = music_folder(s)
    _, dialups = add_network(s)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    # As app.arm, with a picture of the window just before OK.
    while 60 - time.time() % 60 < 35 + (6 if s.slow else 3):
        time.sleep(0.5)
    text = now_text(time.localtime())
    s.app.set_text(main, "Text1", text)
    before = s.display.pixels(main)
    s.app.shot(main, "main-before-ok")
    armed_at = time.time()
    s.app.click(main, "Command2")
    s.app.expect_armed(main, text)
    armed_caption = f"{ARMED_CAPTION} {text}"

    wait_for("the tone", lambda: s.recorder.spans(TONE_HZ, since=armed_at + 1),
             15 + 5 + s.slack)
    time.sleep(1.0)
    during = s.display.pixels(main)
    s.app.shot(main, "main-during-tone")
    clicked = time.time()
    s.app.click(main, "Command2")  # OK: its handler would minimise the window at once
    log(f"OK clicked {clicked - armed_at:.2f} s after the first OK, during the tone")

    def tick_over():
        # The last line the tick writes comes from the second shutdown route.
        return any(action == "shutdown" and "systemd" in outcome for _, action, outcome in trail(s))

    sent = requests_sent(s, dialups)
    while not sent():
        s.program.ensure_alive()
        state, title = s.display.state(main), s.display.title(main)
        # Once the tick is over the held click may run: it re-arms with the field's text.
        if (state != "Normal" or title != armed_caption) and tick_over():
            break
        check(state == "Normal", "the window was minimised inside the tick: "
              "the click during the tone reached its handler")
        check(title == armed_caption, f"caption changed inside the tick: {title!r}")
        check(time.time() < clicked + 15 + s.slack, f"no requests: {s.bus.all_calls()}")
        time.sleep(0.05)
    wait_for("the hang-up and the shutdown requests", sent, 10)
    tone = s.recorder.spans(TONE_HZ, since=armed_at + 1)
    check(len(tone) == 1 and tone[0][1] >= clicked + 0.5,
          f"the tone was not sounding while OK was clicked: {tone}, clicked {clicked:.2f}")

    check(during.shape == before.shape, f"window size {during.shape} during, {before.shape} before")
    share = differing(before, during)
    log(f"during the tone {share:.1%} of the window's pixels differ from before OK")
    check(during.std() > 20, "the window is blank during the tone")
    check(share < 0.05, f"{share:.1%} of the window differs during the tone: not drawn")
    log(f"after the tick the window is {s.display.state(main)}")
    expect_no_box(s)
    if s.display.state(main) != "Normal":
        s.app.restore(main)
    s.app.quit()


CASES = {
    "sound_frozen_server": (sound_frozen_server, {"bus": ALL_MOCKS, "sound": True}),
    "sound_huge_file": (sound_huge_file, {"bus": ALL_MOCKS, "sound": True}),
    "sound_previews": (sound_previews, {"bus": ALL_MOCKS, "sound": True}),
    "sound_tone_alive": (sound_tone_alive, {"bus": ALL_MOCKS, "sound": True}),
    "sound_video_window": (sound_video_window, {"bus": ALL_MOCKS, "sound": True}),
    "sound_ready_video": (sound_ready_video, {"bus": ALL_MOCKS, "sound": True}),
}
