#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the alarm probe under Wine's trace and checks what reached the system, in order:
the handed-over path (Cyrillic, in UTF-16) read once at arming, to make it ready for the
minute at hand, and no device opened on it then, ten media commands for it at the tick, the 1000 Hz tone for
5000 ms, the dial-up enumeration, ExitWindowsEx(EWX_SHUTDOWN, 0),
the moniker, the query, the enumeration of its answer and the method looked up on the
element (Wine has no Win32Shutdown; it answers that the name is unknown). And the
wake timer: set at OK, re-set when armed again, cancelled by the tick; set at the
next OK and cancelled when the program ends armed.

Usage: alarm_trace.py EMULATOR PROBE_EXE
"""
import os
import re
import subprocess
import sys

emulator, probe = sys.argv[1], sys.argv[2]

# Relay only the calls the route makes, or the trace runs to millions of lines.
relayed = [
    "winmm.mciSendStringW", "kernel32.Beep", "kernelbase.Beep", "rasapi32.RasEnumConnectionsA",
    "rasapi32.RasHangUpA", "advapi32.AdjustTokenPrivileges", "kernelbase.AdjustTokenPrivileges",
    "user32.ExitWindowsEx", "ole32.CoGetObject", "kernel32.SetWaitableTimerEx",
    "kernelbase.SetWaitableTimerEx", "kernel32.CancelWaitableTimer", "kernelbase.CancelWaitableTimer",
    "kernel32.OutputDebugStringA", "kernelbase.OutputDebugStringA", "kernel32.CreateFileW",
    "kernelbase.CreateFileW",
]
subprocess.run([emulator, "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude",
                "/t", "REG_SZ", "/d", ";".join(relayed), "/f"],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

env = dict(os.environ, WINEDEBUG="+relay,+wbemdisp,+wbemprox")
run = subprocess.run([emulator, probe], env=env, capture_output=True, text=True,
                     errors="replace", timeout=90)
print(run.stdout, end="")
if run.returncode != 0:
    sys.stderr.write(run.stderr[-4000:])
    sys.exit(f"alarm_trace.py: the probe failed ({run.returncode})")
lines = [line for line in run.stderr.splitlines() if "PE DLL" not in line]


def wide(text):
    """How Wine's trace writes a UTF-16 text: ASCII as it is, the rest as \\xxxx."""
    return "".join(c if ord(c) < 128 else "\\%04x" % ord(c) for c in text)


path = wide("C:\\\\Будильник\\\\Утро 1.wav")
opened = re.compile(r"Call winmm\.mciSendStringW\(\w+ L\"open \\\"" + re.escape(path) +
                    r"\\\" alias otboy\d+\"")
# The readying reads the file (for a copy of its own) and never opens a device on it.
read = re.compile(r"Call KERNEL(32|BASE)\.CreateFileW\(\w+ L\"" + re.escape(path) + r"\"", re.I)
expected = [
    ("the tone", re.compile(r"Call KERNEL(32|BASE)\.Beep\(000003e8,00001388\)", re.I)),
    ("the dial-up list", re.compile(r"Call rasapi32\.RasEnumConnectionsA\(")),
    ("ExitWindowsEx(EWX_SHUTDOWN, 0)", re.compile(r"Call user32\.ExitWindowsEx\(00000001,00000000\)")),
    ("the moniker", re.compile(re.escape(
        'WinMGMTS_ParseDisplayName') + r".*" + re.escape(
        'L"winmgmts:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2"'))),
    ("the query", re.compile(r"wbem_services_ExecQuery .*" + re.escape(
        'L"SELECT * FROM Win32_OperatingSystem WHERE Primary=true"'))),
    ("the enumeration of the answer", re.compile(r"wbemdisp:enumvar_Next")),
    ("Win32Shutdown looked up on the element", re.compile(r"wbemdisp:object_GetIDsOfNames")),
]

failures = []
# The probe marks each tick; the last one ran the alarm, the arming just before it
# made the file ready (the file is missing, so each play tries it afresh).
tick = re.compile(r"Call KERNEL(32|BASE)\.OutputDebugStringA\(\w+ \"otboy probe: the tick\"\)", re.I)
ticks = [i for i, line in enumerate(lines) if tick.search(line)]
if not ticks:
    sys.exit("alarm_trace.py: the probe's mark of the tick is not in the trace")
armed = ticks[-2] if len(ticks) > 1 else 0
opens = [i for i, line in enumerate(lines) if opened.search(line)]
readied = [i for i, line in enumerate(lines) if armed < i < ticks[-1] and read.search(line)]
if any(armed < i < ticks[-1] for i in opens):
    failures.append("a device opened on the user's file at arming")
played = [i for i in opens if i > ticks[-1]]
if len(readied) != 1:
    failures.append(f"the path made ready {len(readied)} times at arming, not once")
if len(played) != 10:
    failures.append(f"{len(played)} media commands for the handed-over path at the tick, not 10")
at = played[-1] if played else 0
for what, pattern in expected:
    found = next((i for i in range(at, len(lines)) if pattern.search(lines[i])), None)
    if found is None:
        failures.append(f"{what}: not seen after line {at}")
        continue
    print(f"seen: {what}: {lines[found][:160]}")
    at = found + 1

if failures:
    sys.stderr.write("\n".join(l[:200] for l in lines if "Call " in l or "wbem" in l) + "\n")
    sys.exit("alarm_trace.py: " + "; ".join(failures))

# The wake timer around the tone (the tick).
set_timer = re.compile(r"Call KERNEL(32|BASE)\.SetWaitableTimerEx\(", re.I)
cancel_timer = re.compile(r"Call KERNEL(32|BASE)\.CancelWaitableTimer\(", re.I)
tone = expected[0][1]
events = []
for line in lines:
    if set_timer.search(line):
        events.append("set")
    elif cancel_timer.search(line):
        events.append("cancel")
    elif tone.search(line):
        events.append("tone")
print("wake timer: " + " ".join(events))
if "tone" not in events:
    sys.exit("alarm_trace.py: no tone among the wake timer's calls")
before, after = events[:events.index("tone")], events[events.index("tone") + 1:]
if before[:3] != ["set", "cancel", "set"] or before[-1] != "set" or after != ["cancel", "set", "cancel"]:
    sys.exit("alarm_trace.py: the wake timer was not set at OK, re-set at re-arming, cancelled at "
             "the tick, set again and cancelled at the end: " + " ".join(events))
