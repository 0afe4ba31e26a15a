#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What reached the guest's null sink (raw s16le mono at 48 kHz): `first T` for
the first sample above the noise, then for each pitch asked for on the command
line its spans of sound, as `HZ START END` lines, in seconds from the recording's
start. The file and the tone may overlap: each pitch is measured on its own
(Goertzel), not as the loudest one."""
import array
import math
import sys

RATE = 48000
WINDOW = RATE // 20  # 50 ms
LOUD = 300  # amplitude of a pitch that is there (full scale 32767)

samples = array.array("h")
with open(sys.argv[1], "rb") as f:
    data = f.read()
samples.frombytes(data[: len(data) // 2 * 2])
first = next((i for i, v in enumerate(samples) if abs(v) > LOUD), None)
if first is None:
    print("silent")
    sys.exit(0)
print(f"first {first / RATE:.3f}")


def amplitude(chunk, hz):
    coefficient = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for v in chunk:
        s1, s2 = v + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / len(chunk)


for hz in (int(a) for a in sys.argv[2:]):
    spans = []
    for start in range(first - first % WINDOW, len(samples) - WINDOW, WINDOW):
        if amplitude(samples[start : start + WINDOW], hz) < LOUD:
            continue
        t = start / RATE
        if spans and t - spans[-1][1] < 0.15:
            spans[-1][1] = t + WINDOW / RATE
        else:
            spans.append([t, t + WINDOW / RATE])
    for a, b in spans:
        print(f"{hz} {a:.3f} {b:.3f}")
