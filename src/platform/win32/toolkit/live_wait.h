// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

namespace otboy::win32 {

// A wait for the services' own threads (the tone) that keeps the program's windows
// alive meanwhile: the window thread sleeps in MsgWaitForMultipleObjectsEx and
// handles only paint and sent messages, so its windows repaint and Windows never
// takes them for hung. User input, timers and posted messages (the close box's
// among them) stay queued until the wait is over, so no handler of the program
// runs inside the one that waits. Waits until `done` says so or the deadline.
// (A ServiceWait; its header is not included here, for files that include
// windows.h before it.)
std::function<void(const std::function<bool()>& done,
                   std::chrono::steady_clock::time_point deadline)>
makeLiveWait();

// Whether this thread is inside such a wait: a close asked for by another thread
// (sent, not posted) is then put off until it is over.
bool insideLiveWait();

}  // namespace otboy::win32
