// SPDX-License-Identifier: MIT
#pragma once

#include "platform/service_wait.h"

namespace otboy::qt {

// A wait for the services' own threads (the tone) that keeps the program's windows
// alive meanwhile: they repaint and answer the window manager, while user input,
// timers and window closing wait until it is over, so that no handler of the
// program runs inside the one that waits. Waits until `done` says so or the
// deadline has passed. Plain sleeping off the window thread or without Qt.
ServiceWait makeLiveWait();

}  // namespace otboy::qt
