#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace otboy::win32 {

// The window toolkit on Win32 controls. One per process, on the thread that
// runs the event loop. The program's pictures are read from the resources of
// the program's own module (see win32_resources.h). Destroy its windows
// before the toolkit itself.
std::unique_ptr<toolkit::Toolkit> makeWin32Toolkit();

}  // namespace otboy::win32
