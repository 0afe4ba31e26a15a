// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/linux/sound_tone.h"
#include "platform/media_commands.h"

namespace otboy::linux_backend {

// mciExecute over GStreamer playbin; GStreamer starts at the first command.
// waitForSound waits as the tone does, with `wait`.
std::unique_ptr<MediaCommandService> makeGstMediaCommands(ServiceWait wait = plainWait());

}  // namespace otboy::linux_backend
