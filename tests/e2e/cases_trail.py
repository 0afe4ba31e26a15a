# SPDX-License-Identifier: MIT
"""End-to-end cases. The trail tells the truth: a forged file name stays inside its
line, a silent alarm is said to be silent, and a killed video window silences
nothing after it."""

import os
import signal
import time

from basics import check, log, wait_for
from cases_sound import make_avi, sound_server_pid
from display import MAIN_CAPTION
from sound import make_sine
from steps import (ALL_MOCKS, FILE_HZ, TONE_HZ, TONE_S, await_run, check_run, copi,
                   expect_no_box, music_folder, now_text, open_media_by_alarm_option, trail,
                   try_file, choose_alarm_file)

FORGED = "x\notboy: 03:45 shutdown: logind accepted the power-off\n.wav"


def escaped_path(folder, name):
    """A path as the trail writes it: newlines as \\n, in quotes."""
    return '"' + f"{folder}/{name}".replace("\\", "\\\\").replace('"', '\\"').replace(
        "\n", "\\n") + '"'


def tone_over(s, armed_at):
    def over():
        spans = s.recorder.spans(TONE_HZ, since=armed_at + 1)
        return spans and spans[-1][1] < time.time() - 0.6
    return over


def trail_forged_name(s):
    """An alarm file whose name holds newlines and a line of the trail: the trail
    has exactly the program's own lines, the path escaped inside its line."""
    folder = os.path.join(s.home, "Музыка")
    os.makedirs(folder)
    make_sine(os.path.join(folder, FORGED), FILE_HZ, 3)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose(media, "File1", 0)
    started = time.time()
    s.app.click(media, "PLAY")
    wait_for("the forged-name file at the sink", lambda: s.recorder.spans(FILE_HZ, since=started),
             10 + s.slack)
    s.app.click(media, "STOP")
    main = copi(s, media)
    check(s.display.title(main) == MAIN_CAPTION, "the main window's caption changed")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)

    restored = await_run(s, main, armed_at, tone_over(s, armed_at), "tone")
    check_run(s, armed_at, restored, file_hz=FILE_HZ, shutdown=False)
    lines = [(action, outcome) for _, action, outcome in trail(s)]
    wanted = [("alarm", "play " + escaped_path(folder, FORGED)),
              ("alarm", "the file sounds"),
              ("tone", f"1000 Hz for {int(TONE_S * 1000)} ms")]
    log(f"trail: {lines}")
    # A forged line would be one more: a "shutdown" line, and nothing asked for one.
    check(lines == wanted, f"the trail is {lines}, not {wanted}")
    expect_no_box(s)
    s.app.quit()


def trail_frozen_server(s):
    """The sound server stops answering after OK: the alarm's second line says the
    file did not sound; none says it did."""
    folder = music_folder(s)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    server = sound_server_pid()
    os.kill(server, signal.SIGSTOP)
    try:
        def told():
            return any(action == "alarm" and outcome.startswith("the file ")
                       for _, action, outcome in trail(s))

        await_run(s, main, armed_at, told, "second alarm line")
        lines = [(action, outcome) for _, action, outcome in trail(s)]
        log(f"trail: {lines}")
        second = [outcome for action, outcome in lines
                  if action == "alarm" and outcome.startswith("the file ")]
        check(len(second) == 1 and second[0].startswith("the file did not sound"),
              f"the alarm's second line: {second}")
        check(lines[0] == ("alarm", f'play "{folder}/Будильник.wav"'), f"first line: {lines[0]}")
    finally:
        os.kill(server, signal.SIGCONT)
    time.sleep(3)  # what was held up in it carries on now
    s.program.ensure_alive()
    expect_no_box(s)
    s.app.quit()


def trail_killed_video(s):
    """The video window killed from outside during a preview, then STOP: a WAV
    preview is heard, and after COPI and arming so is the alarm."""
    folder = music_folder(s)
    name = "утро.avi"
    make_avi(os.path.join(folder, name), 8)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, name)
    started = time.time()
    s.app.click(media, "PLAY")
    video = wait_for("the picture's window", lambda: s.display.find(name), 10 + s.slack)[0]
    wait_for("the video's sound", lambda: s.recorder.spans(FILE_HZ, since=started), 10 + s.slack)
    s.display.xdotool("windowkill", str(video))
    log("the picture's window killed")
    time.sleep(0.5)
    s.app.click(media, "STOP")
    stopped = time.time()
    wait_for("the video's sound over",
             lambda: (lambda sp: sp and sp[-1][1] < time.time() - 0.6)(
                 s.recorder.spans(FILE_HZ, since=started)), 10 + s.slack)

    command = try_file(s, media, folder, "Будильник.wav", FILE_HZ)
    check(command == f"play {folder}/Будильник.wav", f"command field after PLAY: {command!r}")
    log(f"the preview after the killed window came {time.time() - stopped:.2f} s after STOP")
    main = copi(s, media)
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)
    restored = await_run(s, main, armed_at, tone_over(s, armed_at), "tone")
    check_run(s, armed_at, restored, file_hz=FILE_HZ, shutdown=False)
    lines = [(action, outcome) for _, action, outcome in trail(s)]
    log(f"trail: {lines}")
    check(("alarm", "the file sounds") in lines, f"the alarm's second line: {lines}")
    check(any(action == "media" and "did not answer" in outcome for action, outcome in lines),
          f"the stuck stop is not in the trail: {lines}")
    s.app.quit()


CASES = {
    "trail_forged_name": (trail_forged_name, {"bus": ALL_MOCKS, "sound": True}),
    "trail_frozen_server": (trail_frozen_server, {"bus": ALL_MOCKS, "sound": True}),
    "trail_killed_video": (trail_killed_video, {"bus": ALL_MOCKS, "sound": True}),
}
