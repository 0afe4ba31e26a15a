#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The alarm's latency on Windows, under Wine: from the first of its ten play
commands to the file's first sample at the sound server's sink, cold and with
the file made ready before, for WAV, MP3 and WMA fixtures (a 440 Hz second).

Run under a private sound server, from a cross build with the benchmarks:
  cmake -S . -B build/win64-bench -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \\
    -DOTBOY_BENCH=ON -DOTBOY_TESTS=OFF && cmake --build build/win64-bench -j6
  tests/support/sound_server.sh /usr/bin/python3 bench/windows/mci_latency.py \\
    build/win64-bench/bench/windows/otboy_mci_latency.exe [RUNS]
The sink's monitor is read by parec as it comes, each read stamped with
CLOCK_MONOTONIC_RAW, which is what Wine's performance counter reads; the figures
include parec's own latency (at most about 10 ms), the same with and without.
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "cmake" / "wine-run.sh"
RATE = 48000
THRESHOLD = 655  # 2 % of full scale


def now():
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


def wine(exe, *args):
    return subprocess.run([str(WINE_RUN), exe, *args], capture_output=True, text=True,
                          check=True).stdout


def make_fixtures(folder):
    wav = folder / "alarm.wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav),
                    "synth", "1", "sine", "440", "vol", "0.5"], check=True)
    mp3 = folder / "alarm.mp3"
    # To a file, as users' files are: with its LAME header.
    subprocess.run(["lame", "--quiet", "-b", "128", str(wav), str(mp3)], check=True)
    wma = folder / "alarm.wma"
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={wav}", "!", "wavparse", "!",
                    "audioconvert", "!", "avenc_wmav2", "!", "asfmux", "!", "filesink",
                    f"location={wma}"], check=True)
    return [("WAV", wav), ("MP3", mp3), ("WMA", wma)]


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Capture:
    """The sink's monitor as it comes, each read stamped."""

    def __init__(self):
        self.reads = []
        self.parec = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=10", "--device=" + os.environ["OTBOY_SOUND_MONITOR"]],
            stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read)
        self.thread.start()

    def _read(self):
        while data := self.parec.stdout.read1(4096):
            self.reads.append((now(), data))

    def first_sound(self):
        self.parec.terminate()
        self.thread.join()
        for stamp, data in self.reads:
            count = len(data) // 2
            for i in range(count):
                if abs(int.from_bytes(data[2 * i:2 * i + 2], "little", signed=True)) > THRESHOLD:
                    return stamp - (count - 1 - i) / RATE
        return None


def one_run(exe, path, mode):
    capture = Capture()
    time.sleep(0.3)
    out = wine(exe, windows_path(path), mode)
    time.sleep(0.3)
    first = capture.first_sound()
    fields = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if first is None or "PLAY" not in fields:
        return None, out
    return (first - float(fields["PLAY"])) * 1000, fields


def main():
    exe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    sent = now()
    told = float(wine(exe, "clock").split()[1])
    if not sent < told < now():
        sys.exit("mci_latency.py: Wine's performance counter is not CLOCK_MONOTONIC_RAW here")
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'file':5} {'':9} {'play to first sample, ms':34} {'prepare call, ms':18}")
        for name, path in make_fixtures(pathlib.Path(folder)):
            for mode in ("cold", "prepared"):
                latencies, prepares = [], []
                for _ in range(runs):
                    latency, fields = one_run(exe, path, mode)
                    if latency is None:
                        print(f"{name} {mode}: no sound reached the sink: {fields!r}")
                        continue
                    latencies.append(latency)
                    if "PREPARE" in fields:
                        prepares.append(float(fields["PREPARE"].split()[0]))
                if not latencies:
                    continue
                spread = f"{statistics.median(latencies):.1f} [{min(latencies):.1f}-" \
                         f"{max(latencies):.1f}] n={len(latencies)}"
                ready = f"{statistics.median(prepares):.0f}" if prepares else "-"
                print(f"{name:5} {mode:9} {spread:34} {ready:18}")


if __name__ == "__main__":
    main()
