// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/dialup.h"
#include "platform/locale_codec.h"
#include "platform/media_commands.h"
#include "platform/path_joining.h"
#include "platform/shutdown.h"
#include "platform/system_services.h"
#include "platform/tone.h"

namespace otboy::win32 {

// The system's own services, each bound by name at its first call.
// mciSendStringW of winmm with the semantics of one command text: the verb, one blank, the path.
std::unique_ptr<MediaCommandService> makeMciMediaCommands();
// Beep of kernel32, or `beep` in its place (tests: Wine's returns at once). It
// blocks for the tone's whole length (on Windows 7 and later it plays through the
// sound device), so it runs on a thread of its own while the caller waits with
// `wait`, which keeps the windows painted; without one, on the caller's thread.
// A Beep still going a while after its length is left behind: a failure.
using BeepCall = int32_t (*)(uint32_t frequencyHz, uint32_t durationMs);
std::unique_ptr<ToneService> makeBeepTone(ServiceWait wait = {}, BeepCall beep = nullptr);
// RasEnumConnectionsA and RasHangUpA of rasapi32, with the program's 412-byte records.
std::unique_ptr<DialUpService> makeRasDialUp();
// ExitWindowsEx of user32, after asking for the shutdown privilege.
std::unique_ptr<ExitWindowsService> makeExitWindows();
// The "winmgmts:" monikers through COM, methods called by name (IDispatch).
std::unique_ptr<ManagementMonikers> makeWmiMonikers();
// BuildPath's rules: exactly one backslash between folder and name.
std::unique_ptr<PathJoinerFactory> makePathJoiners();
std::unique_ptr<Clock> makeSystemClock();
// The ANSI code page (WideCharToMultiByte with CP_ACP).
std::unique_ptr<LocaleCodec> makeAnsiCodec();

}  // namespace otboy::win32
