// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace otboy::qt {

// The window toolkit on Qt 6 Widgets. Creates the application object; one per
// process. Twips convert to pixels by the screen's logical DPI. Destroy its
// windows before the toolkit itself.
std::unique_ptr<toolkit::Toolkit> makeQtToolkit(int& argc, char** argv);

}  // namespace otboy::qt
