// SPDX-License-Identifier: MIT
#pragma once

#include "platform/toolkit.h"

namespace otboy {

// Places a window in the middle of the screen: both sizes are read first,
// then the top edge is set, then the left edge, each to half the difference
// rounded down and kept within a signed 16-bit whole number of twips.
void CenterOnScreen(toolkit::Window& window, const toolkit::Toolkit& screen);

}  // namespace otboy
