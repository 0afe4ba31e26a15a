#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the alarm file: a 440 Hz sine of two seconds, 48 kHz mono WAV."""
import math
import struct
import sys
import wave

with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 48000)))
                           for i in range(2 * 48000)))
