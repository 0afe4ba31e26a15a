// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/system_services.h"
#include "platform/toolkit.h"

namespace otboy {

// The window toolkit of the platform the program is built for; every toolkit
// backend defines these and the build links exactly one. One toolkit a process,
// made before anything else: it owns the application the other services may need.
std::unique_ptr<toolkit::Toolkit> makeToolkit(int& argc, char** argv);

// The toolkit's wait for services that hold up the window thread (the tone):
// the windows keep painting while no handler of the program runs.
ServiceWait makeToolkitWait();

// What the toolkit hears of the session's lock (see platform/session_watch.h): a
// window whose restore the desktop refused while locked is shown once unlocked.
void tellSessionLocked(bool locked);

}  // namespace otboy
