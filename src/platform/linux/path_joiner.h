// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/path_joining.h"

namespace otboy::linux_backend {

// Path joining with "/" between folder and name.
std::unique_ptr<PathJoinerFactory> makePathJoiners();

}  // namespace otboy::linux_backend
