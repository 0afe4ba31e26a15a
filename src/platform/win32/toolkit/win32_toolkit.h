// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace otboy::win32 {

// The window toolkit on Win32 controls. One per process, on the thread that
// runs the event loop. The program's pictures are read from the resources of
// the program's own module (see win32_resources.h). Destroy its windows
// before the toolkit itself.
std::unique_ptr<toolkit::Toolkit> makeWin32Toolkit();

// Handles the messages waiting for the thread as the event loop does (dialog
// keys included) and returns; for tests. False when a quit was among them.
bool processPendingMessages(toolkit::Toolkit& toolkit);

}  // namespace otboy::win32
