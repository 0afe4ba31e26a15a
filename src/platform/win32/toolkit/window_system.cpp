// SPDX-License-Identifier: MIT
// The Win32 toolkit as the program's window system.

#include "platform/window_system.h"

#include "platform/win32/binding.h"
#include "platform/win32/toolkit/live_wait.h"
#include "platform/win32/toolkit/win32_toolkit.h"

namespace otboy {

// Windows passes the program no arguments it would read.
std::unique_ptr<toolkit::Toolkit> makeToolkit(int&, char**) {
  // The first thing at start: no DLL is looked for in the program's folder.
  win32::searchDllsInSystemFolderOnly();
  return win32::makeWin32Toolkit();
}

ServiceWait makeToolkitWait() {
  return win32::makeLiveWait();
}

// No session watch on Windows (see win32/session_watch.cpp).
void tellSessionLocked(bool) {}

}  // namespace otboy
