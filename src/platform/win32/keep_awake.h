// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/keep_awake.h"

namespace otboy::win32 {

// Keeps the system up while an alarm is armed (the display may still turn off),
// through SetThreadExecutionState, and wakes it for the alarm's minute: that
// stops idle sleep only, while a closed lid, the power button or Modern Standby
// still put the computer to sleep. A waitable timer with resume is set for the
// next such minute at each hold (the reason is the armed caption, which ends with
// the typed time) and cancelled at release and at destruction. Where the system
// allows no wake timers, the timer stays quiet and the keep-awake alone remains.
// The request belongs to the calling thread: hold and release on the window thread.
std::unique_ptr<KeepAwake> makeExecutionStateKeepAwake();

// The local time of the next minute named at the end of `reason` ("... HH:MM")
// from `now` (the current minute itself while it lasts); none when it names none.
std::optional<SYSTEMTIME> nextWakeMinute(const std::string& reason, const SYSTEMTIME& now);

}  // namespace otboy::win32
