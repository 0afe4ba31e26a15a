// SPDX-License-Identifier: MIT
// The Win32 toolkit as the program's window system.

#include "platform/window_system.h"

#include "platform/win32/toolkit/win32_toolkit.h"

namespace otboy {

// Windows passes the program no arguments it would read.
std::unique_ptr<toolkit::Toolkit> makeToolkit(int&, char**) {
  return win32::makeWin32Toolkit();
}

// The system's Beep blocks on its own; the services are never asked to wait.
ServiceWait makeToolkitWait() {
  return {};
}

// No session watch on Windows (see win32/session_watch.cpp).
void tellSessionLocked(bool) {}

}  // namespace otboy
