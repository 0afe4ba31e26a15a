# SPDX-License-Identifier: MIT
"""The end-to-end cases. Each gets a `Stack`: its own display with a window
manager, private system bus with mocks, sound server (unless the case is about
its absence) and a home folder of fixtures, and drives the real program."""

import importlib
import os
import re
import shutil
import stat
import subprocess
import time

from app import folder_entries
from basics import check, log, wait_for
from display import ARMED_CAPTION, MAIN_CAPTION, MEDIA, MEDIA_CAPTION
from sound import make_sine
from steps import (HH_MM, FILE_HZ, OTHER_HZ, TRICKY_HZ, TONE_HZ, now_text, add_network,
                   open_media_by_alarm_option, try_file, copi, hand_over, await_run, requests_sent,
                   expect_quiet, check_run, expect_no_second_run, expect_no_box_before,
                   expect_no_box, read_box, main_after_run, music_folder, choose_alarm_file,
                   ALL_MOCKS)


# ---------------------------------------------------------------------------
# Cases


def typical(s):
    """The typical use, every option ticked."""
    folder = music_folder(s, seconds=8)
    ethernet, dialups = add_network(s)
    main = s.start_program()
    check(s.display.title(main) == MAIN_CAPTION, f"caption at start: {s.display.title(main)!r}")
    s.app.expect_ticks(main, False, False, False, "at start")
    check(s.app.read_text(main, "Text1") == ":", "time field at start")
    s.app.expect_centred(main, "the main window")
    s.app.shot(main, "main-at-start")

    media = open_media_by_alarm_option(s, main)
    s.app.expect_centred(media, "the media window")
    s.app.shot(media, "media-at-start")
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, "Будильник.wav")
    s.app.shot(media, "media-file-chosen")
    main = hand_over(s, media, folder)
    check(s.display.title(main) == MAIN_CAPTION, "the main window's caption changed")
    s.app.expect_ticks(main, False, False, True, "after COPI")
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    s.app.expect_ticks(main, True, True, True, "before OK")
    s.app.shot(main, "main-all-options")

    armed_at, minute, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)
    restored = await_run(s, main, armed_at, requests_sent(s, dialups), "hang-up and shutdown")
    check_run(s, armed_at, restored, file_hz=FILE_HZ, dialups=dialups, ethernet=ethernet)
    expect_no_box(s)
    s.app.shot(main, "main-after-run")
    main_after_run(s, main, text)
    expect_no_second_run(s, armed_at, minute)
    expect_no_box(s)
    s.app.quit()


def picture_button(s):
    """The picture button unloads the main window: its arming is lost."""
    folder = music_folder(s)
    add_network(s)
    main = s.start_program()
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, _, text = s.app.arm(main, 28, now_text)
    s.app.expect_armed(main, text)

    # Back from the task bar, then the picture button.
    s.app.restore(main)
    s.app.click(main, "Command1")
    media = s.app.media_window()
    wait_for("the main window unloaded",
             lambda: not s.display.find_prefix(ARMED_CAPTION, visible=False), 10)
    s.app.close(media)
    s.app.wait_gone(MEDIA_CAPTION)
    main = s.app.main_window()
    check(s.display.title(main) == MAIN_CAPTION, "closing the media window: not a fresh window")
    s.app.expect_ticks(main, False, False, False, "after closing the media window")
    check(s.app.read_text(main, "Text1") == ":", "time field of the fresh window")
    s.app.shot(main, "main-after-closing-media")

    s.app.click(main, "Command1")
    media = s.app.media_window()
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, "Будильник.wav")
    main = copi(s, media)
    check(s.display.title(main) == MAIN_CAPTION, f"caption after COPI: {s.display.title(main)!r}")
    s.app.expect_ticks(main, False, False, True, "after COPI")
    check(s.app.read_text(main, "Text1") == ":", "time field after COPI")
    s.app.shot(main, "main-after-copi")

    # The armed minute's tick would have come 15 s after OK.
    wait_for("the armed tick to pass", lambda: time.time() > armed_at + 17 + s.slack / 2, 90)
    s.program.ensure_alive()
    check(s.display.state(main) == "Normal" and s.display.title(main) == MAIN_CAPTION,
          "the main window changed at the armed minute")
    expect_quiet(s, armed_at, time.time(), "at the armed minute")
    expect_no_box(s)
    s.app.quit()


def never_matches(s):
    """Texts that never equal the clock keep the program armed and quiet; the
    clock's own form then fires, so the ticks were there to be watched."""
    folder = music_folder(s)
    ethernet, dialups = add_network(s)
    main = s.start_program()
    main = choose_alarm_file(s, main, folder)
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")

    # Ticks at least 3 s away from any minute's start, so each text is typed for
    # the minute its tick falls in.
    while not 3.0 <= time.time() % 15 <= 10.0:
        time.sleep(0.2)
    armed_at = time.time()
    s.app.click(main, "Command2")
    s.app.expect_armed(main, ":")
    log(f"armed with the design text ':' at {armed_at % 60:.1f} s into the minute")

    def one_digit_hour(lt):
        if lt.tm_hour < 10:
            return f"{lt.tm_hour}:{lt.tm_min:02d}"
        return time.strftime(HH_MM, lt) + " "

    forms = [lambda lt: " " + time.strftime(HH_MM, lt), one_digit_hour, now_text]
    text = ":"
    for tick, form in enumerate(forms, start=2):
        wait_for("the middle between two ticks",
                 lambda: time.time() >= armed_at + 15 * (tick - 1) + 5, 30)
        text = form(time.localtime(armed_at + 15 * tick))
        s.app.restore(main)
        s.app.set_text(main, "Text1", text)
        typed = s.app.read_text(main, "Text1")
        check(typed == text, f"the time field holds {typed!r} after typing {text!r}")
        s.display.xdotool("windowminimize", "--sync", str(main))
        check(time.time() < armed_at + 15 * tick - 1.5, "typing took past the next tick")
        log(f"tick {tick} will see {text!r}")
    wait_for("three ticks", lambda: time.time() >= armed_at + 15 * 3 + 2, 30)
    expect_quiet(s, armed_at, time.time(), "three ticks that do not match")
    check(s.display.state(main) == "Iconic", "the window came back without a match")

    fire_at = armed_at + 45  # the start of the interval whose end matches
    restored = await_run(s, main, fire_at, requests_sent(s, dialups), "hang-up and shutdown")
    check_run(s, fire_at, restored, file_hz=FILE_HZ, dialups=dialups, ethernet=ethernet)
    check(s.display.title(main) == f"{ARMED_CAPTION} :", "the caption keeps the armed text")
    expect_no_box(s)
    s.app.quit()


def arm_every_option(s, media, folder, spoil):
    """The folder's alarm file handed over with COPI, the other two options ticked and OK
    pressed; then `spoil` does to the file what the night will find. Gives the main window,
    the time of OK and the armed caption's text."""
    s.app.open_folder(media, folder)
    main = hand_over(s, media, folder)
    s.app.expect_ticks(main, False, False, True, "after COPI")
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    spoil(os.path.join(folder, "Будильник.wav"))
    s.app.expect_armed(main, text)
    return main, armed_at, text


def truncate_to_a_tenth(path):
    """A WAV file cut after its header and a tenth of a second of its sound."""
    with open(path, "r+b") as sound:
        sound.truncate(44 + 44100 * 4 // 10)


def late_boxes(s, last):
    """Only after the shutdown requests may a box tell of a failure: gives the texts
    of those shown then, each closed with OK."""
    time.sleep(1.0)  # a box would follow the requests at once; watch a moment longer
    texts = []
    for _, window, title in expect_no_box_before(s, last):
        text = read_box(s, window)
        log(f"after the shutdown requests, box {title!r}: {text!r}")
        texts.append(text)
    return texts


def faults_network_manager(s):
    """No NetworkManager; the folder being listed is removed; the alarm file is
    deleted after OK. The later actions still run and nothing set is lost."""
    folder = music_folder(s)
    doomed = os.path.join(s.home, "Временная")
    os.makedirs(os.path.join(doomed, "Вложенная"))
    make_sine(os.path.join(doomed, "Уйдёт.wav"), OTHER_HZ, 1)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)

    s.app.open_folder(media, doomed)
    s.app.choose_file(media, doomed, "Уйдёт.wav")
    shown = folder_entries(doomed)
    shutil.rmtree(doomed)
    tried = time.time()
    s.app.click(media, "PLAY")
    # Then the subfolder that went away with it.
    s.app.choose(media, "Dir1", shown.index("Вложенная"), double=True)
    time.sleep(1.5)  # watch a moment: nothing may sound and no box may show
    s.program.ensure_alive()
    check(not s.recorder.loud_spans(since=tried), "a removed file sounded")
    expect_no_box(s)
    s.app.shot(media, "media-folder-removed")

    main, armed_at, text = arm_every_option(s, media, folder, os.remove)

    restored = await_run(s, main, armed_at, requests_sent(s), "shutdown request")
    last = check_run(s, armed_at, restored, dialups=())
    check(not s.recorder.spans(FILE_HZ, since=armed_at + 1), "the deleted file sounded")
    boxes = late_boxes(s, last)
    check(len(boxes) == 1, f"{len(boxes)} boxes after the shutdown requests, not one that "
          f"tells of the failed hang-up")
    main_after_run(s, main, text, hung_up=False)
    expect_no_box_before(s, last)
    s.app.quit()


def drive_roots():
    """The drives the drive list offers, as it finds them: mounted file systems at
    the places a user browses that the program may read, sorted."""
    roots = []
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        for line in mounts:
            fields = line.split()
            root = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), fields[4])
            after = fields[fields.index("-") + 1:]
            kind, device = after[0], after[1]
            if kind != "tmpfs" and (kind == "rootfs" or not device.startswith("/")):
                continue
            browsed = (root in ("/", "/home") or root == "/mnt" or root.startswith("/mnt/")
                       or root.startswith("/media/") or root.startswith("/run/media/"))
            if browsed and readable(root) and root not in roots:
                roots.append(root)
    if "/" not in roots:
        roots.append("/")
    return sorted(roots)


def readable(folder):
    """Whether a user of our uid may list the folder, root's overrides aside."""
    try:
        info = os.stat(folder)
    except OSError:
        return False
    if not stat.S_ISDIR(info.st_mode):
        return False
    if info.st_uid == os.getuid():
        bits = (info.st_mode >> 6) & 7
    elif info.st_gid == os.getgid():
        bits = (info.st_mode >> 3) & 7
    else:
        bits = info.st_mode & 7
    return bits & 5 == 5


def unreadable_drive(s):
    """A drive of its own in this case's mount namespace, readable for now."""
    if os.environ.get("OTBOY_E2E_MOUNTS") != "1":
        log("SKIPPED the unreadable drive: no mount namespace here")
        return None
    # /media of this namespace only: what is mounted there outside stays out of sight.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=755", "otboy-e2e", "/media"],
                   check=True)
    drive = "/media/Диск без носителя"
    os.makedirs(drive)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=755", "otboy-e2e-drive", drive],
                   check=True)
    return drive


def faults_logind(s):
    """No logind; an unreadable drive chosen in the media window; the alarm file
    truncated after OK. The later actions still run and nothing set is lost."""
    folder = music_folder(s, seconds=8)
    ethernet, dialups = add_network(s)
    drive = unreadable_drive(s)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)

    if drive is not None:
        index = drive_roots().index(drive)
        s.app.click(media, "Drive1")  # the list of drives is made afresh as it opens
        wait_for("the list of drives", lambda: s.display.popup_count() > 0, 10)
        os.chmod(drive, 0)
        s.display.key("Home", *(["Down"] * index), "Return")
        wait_for("the list of drives closed", lambda: s.display.popup_count() == 0, 10)
        s.app.settle(media, MEDIA["Dir1"])
        time.sleep(1.0)  # watch a moment: no box may show
        s.program.ensure_alive()
        expect_no_box(s)
        s.app.shot(media, "media-unreadable-drive")

    # The folder and file lists stayed where they were: at the home folder.
    main, armed_at, text = arm_every_option(s, media, folder, truncate_to_a_tenth)

    restored = await_run(s, main, armed_at, requests_sent(s, dialups), "hang-up and shutdown")
    last = check_run(s, armed_at, restored, dialups=dialups, ethernet=ethernet, logind=False)
    cut = s.recorder.spans(FILE_HZ, since=armed_at + 1)
    # Made ready at OK, it had read up to a second ahead before the cut: what follows
    # the cut (the rest of its eight seconds) is never heard.
    check(sum(b - a for a, b in cut) < 1.5, f"the truncated file sounded for {cut}")
    late_boxes(s, last)
    main_after_run(s, main, text)
    expect_no_box_before(s, last)
    s.app.quit()


def faults_no_sound(s):
    """No sound server: PLAY, the alarm and the tone fail quietly; the hang-up and
    the shutdown requests still go out."""
    folder = music_folder(s)
    ethernet, dialups = add_network(s)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.choose_file(media, folder, "Будильник.wav")
    s.app.click(media, "PLAY")
    command = s.app.read_text(media, "Text1")
    check(command == f"play {folder}/Будильник.wav", f"command field after PLAY: {command!r}")
    s.app.click(media, "STOP")
    wait_for("the command field emptied by STOP", lambda: s.app.field_blank(media, "Text1"), 10)
    expect_no_box(s)
    main = copi(s, media)
    s.app.expect_ticks(main, False, False, True, "after COPI")
    s.app.tick(main, "Check1")
    s.app.tick(main, "Check2")
    armed_at, _, text = s.app.arm(main, 25, now_text)
    s.app.expect_armed(main, text)

    restored = await_run(s, main, armed_at, requests_sent(s, dialups), "hang-up and shutdown")
    last = check_run(s, armed_at, restored, dialups=dialups, ethernet=ethernet)
    log(f"without a sound server the hang-up came "
        f"{s.bus.calls('networkmanager', 'DeactivateConnection')[0][0] - restored:.2f} s "
        f"after the window was restored")
    late_boxes(s, last)
    main_after_run(s, main, text)
    expect_no_box_before(s, last)
    s.app.quit()


ODD_FOLDER = "-Папка; \"кавычки\" 'и' пробелы"
ODD_FILE = "-a.wav notify; \"Песня\" 'x'.wav"
DECOY = "-a.wav"  # what the odd name's first word names
ODD_MP3 = "Песня с пробелами.MP3"


def names(s):
    """Folder and file names with blanks, Cyrillic letters, quotes, ";" and a
    leading "-" play and are handed over unchanged; words after a blank in a name
    never act as further words of the command."""
    folder = os.path.join(s.home, ODD_FOLDER)
    os.makedirs(folder)
    make_sine(os.path.join(folder, DECOY), FILE_HZ, 3)
    make_sine(os.path.join(folder, ODD_FILE), TRICKY_HZ, 3)
    make_sine(os.path.join(folder, ODD_MP3), OTHER_HZ, 2)
    add_network(s)
    main = s.start_program()
    media = open_media_by_alarm_option(s, main)
    s.app.open_folder(media, folder)
    s.app.shot(media, "media-odd-names")
    for name, hz in ((ODD_MP3, OTHER_HZ), (ODD_FILE, TRICKY_HZ)):
        command = try_file(s, media, folder, name, hz)
        check(command == f"play {folder}/{name}", f"command field after PLAY: {command!r}")
    check(not s.recorder.spans(FILE_HZ), f"{DECOY} sounded: the name was cut at a blank")
    main = copi(s, media)
    s.app.expect_ticks(main, False, False, True, "after COPI")
    # Room for a second tick in the minute: with the alarm alone nothing overwrites
    # the time field, so only the timer being off keeps that tick from matching.
    armed_at, minute, text = s.app.arm(main, 35, now_text)
    s.app.expect_armed(main, text)

    def tone_over():
        spans = s.recorder.spans(TONE_HZ, since=armed_at + 1)
        return spans and spans[-1][1] < time.time() - 0.6

    restored = await_run(s, main, armed_at, tone_over, "tone")
    check_run(s, armed_at, restored, file_hz=TRICKY_HZ, shutdown=False)
    check(not s.recorder.spans(FILE_HZ), f"{DECOY} sounded: the name was cut at a blank")
    s.app.expect_ticks(main, False, False, True, "after the run")
    expect_no_second_run(s, armed_at, minute, TRICKY_HZ)
    expect_no_box(s)
    s.app.quit()


CASES = {
    "typical": (typical, {"bus": ALL_MOCKS, "sound": True}),
    "picture_button": (picture_button, {"bus": ALL_MOCKS, "sound": True}),
    "never_matches": (never_matches, {"bus": ALL_MOCKS, "sound": True}),
    "faults_network_manager": (faults_network_manager,
                               {"bus": ["--logind", "--systemd"], "sound": True}),
    "faults_logind": (faults_logind, {"bus": ["--networkmanager", "--systemd"], "sound": True,
                                      "mounts": True}),
    "faults_no_sound": (faults_no_sound, {"bus": ALL_MOCKS, "sound": False}),
    "names": (names, {"bus": ALL_MOCKS, "sound": True}),
}

# Cases of further topics live in modules of their own, each with its CASES.
for _topic in (
    "cases_sound", "cases_night", "cases_manners", "cases_bus", "cases_locked", "cases_a11y",
    "cases_gnome", "cases_trail", "cases_desktop"
):
    CASES.update(importlib.import_module(_topic).CASES)
