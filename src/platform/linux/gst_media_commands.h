// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/media_commands.h"

namespace otboy::linux_backend {

// mciExecute over GStreamer playbin; GStreamer starts at the first command.
std::unique_ptr<MediaCommandService> makeGstMediaCommands();

}  // namespace otboy::linux_backend
