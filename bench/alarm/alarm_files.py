#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The alarm files every alarm benchmark sounds, written as users' files are.

    alarm_files.py DIR [WAV,MP3,WMA,MID,AVI]   writes DIR/alarm.<FORMAT> for each

Each holds 2 s of a 440 Hz sine (the MIDI file one held A4 of an organ): the
benchmarks find the file's sound at the sink by that frequency. The MP3 is
encoded by LAME from a WAV file to a file, so it has its LAME header (which
tells the decoder the encoder's delay), not through a pipe; the MIDI file is
one note of a named instrument whose sound sets in at once (MIDI_INSTRUMENT).
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

FILE_HZ = 440
FILE_S = 2.0
# The least amplitude of 440 Hz that counts as each file's sound.
PRESENT = {"WAV": 0.05, "MP3": 0.05, "WMA": 0.05, "MID": 0.01, "AVI": 0.05}
FORMATS = ("WAV", "MP3", "WMA", "MID", "AVI")

# General MIDI program 17 (16 counted from 0): its pipes speak at once and hold
# their level as long as the key is down.
MIDI_PROGRAM = 16
MIDI_INSTRUMENT = "Drawbar Organ (General MIDI program 17)"


def midi_file():
    """Format 0, 96 ticks a quarter at 120 a minute: one A4 (440 Hz) of the
    instrument above on channel 1, at full velocity, volume and expression,
    held for 384 ticks (2 s), as a user's one-note alarm would be written."""
    track = bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20])  # tempo 500000 us a quarter
    track += bytes([0x00, 0xC0, MIDI_PROGRAM, 0x00, 0xB0, 7, 127, 0x00, 0xB0, 11, 127])
    track += bytes([0x00, 0x90, 69, 0x7F])  # note on, at once
    track += bytes([0x83, 0x00, 0x80, 69, 0x40])  # note off after 384 ticks
    track += bytes([0x00, 0xFF, 0x2F, 0x00])
    return (b"MThd" + bytes([0, 0, 0, 6, 0, 0, 0, 1, 0, 96]) + b"MTrk"
            + len(track).to_bytes(4, "big") + track)


def _run(argv):
    result = subprocess.run(argv, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")


def make_file(fmt, path):
    """Writes the `fmt` alarm file at `path`."""
    sine = ["sox", "-n", "-r", "44100", "-c", "2", "-b", "16"]
    synth = ["synth", str(FILE_S), "sine", str(FILE_HZ), "vol", "0.5"]
    buffers = int(FILE_S * 44100 / 1024)
    if fmt == "WAV":
        _run(sine + [path] + synth)
    elif fmt == "MP3":
        wav = path + ".source.wav"
        _run(sine + [wav] + synth)
        _run(["lame", "--quiet", "-b", "128", wav, path])
        os.remove(wav)
    elif fmt == "WMA":
        _run(["gst-launch-1.0", "-q", "audiotestsrc", f"num-buffers={buffers}", f"freq={FILE_HZ}",
              "volume=0.5", "!", "audioconvert", "!", "avenc_wmav2", "!", "asfmux", "!",
              "filesink", f"location={path}"])
    elif fmt == "AVI":
        _run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={int(FILE_S * 25)}", "!",
              "video/x-raw,width=160,height=120,framerate=25/1", "!", "jpegenc", "!", "avimux",
              "name=m", "!", "filesink", f"location={path}", "audiotestsrc",
              f"num-buffers={buffers}", f"freq={FILE_HZ}", "volume=0.5", "!",
              "audio/x-raw,format=S16LE,rate=44100,channels=2", "!", "m."])
    elif fmt == "MID":
        with open(path, "wb") as out:
            out.write(midi_file())
    else:
        raise ValueError(f"unknown format {fmt}")
    if os.path.getsize(path) == 0:
        raise RuntimeError(f"no {fmt} file made")


RATE = 48000


def amplitudes(x, hz, size=480, hop=48):
    """The amplitude of `hz` in Hann windows of `size` samples, `hop` apart."""
    if x.size < size:
        return np.zeros(0)
    frames = np.lib.stride_tricks.sliding_window_view(x, size)[::hop]
    window = np.hanning(size)
    n = np.arange(size)
    kernel = (window * np.exp(-2j * np.pi * hz * n / RATE)).astype(np.complex64)
    return np.abs(frames @ kernel) / (window.sum() / 2)


def onset_s(path, present_at, hz=FILE_HZ):
    """When the file's own sound sets in, decoded offline by GStreamer as the
    program's playback decodes it: the centre of the first 10 ms window holding
    half the sine's steady level, in seconds from the file's start."""
    with tempfile.NamedTemporaryFile(suffix=".f32") as raw:
        _run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "decodebin", "!",
              "audioconvert", "!", "audioresample", "!",
              f"audio/x-raw,format=F32LE,channels=1,rate={RATE}", "!", "filesink",
              f"location={raw.name}"])
        x = np.fromfile(raw.name, dtype=np.float32)
    size, hop = 480, 48
    a = amplitudes(x, hz, size, hop)
    present = np.flatnonzero(a >= present_at)
    if present.size == 0:
        raise RuntimeError(f"{path}: no sound at {hz} Hz when decoded")
    start = int(present[0])
    steady = float(np.median(a[start:start + 100]))
    onset = start + int(np.argmax(a[start:] >= steady / 2))
    while onset > 0 and a[onset - 1] >= steady / 2:
        onset -= 1
    return (onset * hop + size / 2) / RATE


def lead_ins_ms(paths, present):
    """Each file's lead-in before its sound, beyond the WAV file's: what its own
    encoding puts in front (a WMA encoder's delay), which no player can skip.
    `paths` and `present` (the amplitude that counts as sound) by format."""
    onsets = {fmt: onset_s(path, present[fmt]) for fmt, path in paths.items()}
    wav = onsets.get("WAV", 0.0)
    return {fmt: max(0.0, (onset - wav) * 1000.0) for fmt, onset in onsets.items()}


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    formats = sys.argv[2].split(",") if len(sys.argv) == 3 else FORMATS
    paths = {fmt: os.path.join(sys.argv[1], "alarm." + fmt) for fmt in formats}
    for fmt, path in paths.items():
        make_file(fmt, path)
    # Beside them, each one's lead-in (DIR/lead-in.tsv: format, ms).
    leads = lead_ins_ms(paths, {fmt: PRESENT.get(fmt, 0.05) for fmt in formats})
    with open(os.path.join(sys.argv[1], "lead-in.tsv"), "w") as out:
        for fmt, ms in leads.items():
            out.write(f"{fmt}\t{ms:.2f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
