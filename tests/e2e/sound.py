# SPDX-License-Identifier: MIT
"""The recording of the private sound server's sink, and the sine fixtures it listens for."""

import os
import subprocess
import time

import numpy as np

from basics import check, run, wait_for


RATE = 48000  # the sink's rate; the recording is taken at that rate, one channel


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
