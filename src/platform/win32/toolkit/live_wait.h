// SPDX-License-Identifier: MIT
#pragma once

#include "platform/service_wait.h"

namespace otboy::win32 {

// A wait for the services' own threads (the tone) that keeps the program's windows
// alive meanwhile: the window thread sleeps in MsgWaitForMultipleObjectsEx and
// handles only paint and sent messages, so its windows repaint and Windows never
// takes them for hung. User input, timers and posted messages (the close box's
// among them) stay queued until the wait is over, so no handler of the program
// runs inside the one that waits. Waits until `done` says so or the deadline.
ServiceWait makeLiveWait();

// Whether this thread is inside such a wait: a close asked for by another thread
// (sent, not posted) is then put off until it is over.
bool insideLiveWait();

}  // namespace otboy::win32
