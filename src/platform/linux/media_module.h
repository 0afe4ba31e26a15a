// SPDX-License-Identifier: MIT
#pragma once

// The media commands and the tone live in a module of their own (otboy-media.so,
// beside the program), opened at the first media command or tone: GStreamer and
// the libraries under it are then neither mapped nor relocated while the program
// only waits for its time.

#include <memory>

#include "platform/linux/sound_tone.h"
#include "platform/media_commands.h"
#include "platform/tone.h"

namespace otboy::linux_backend {

// What the program hands the module.
struct MediaHost {
  void (*containVideoDisplayErrors)();
};

// What the module hands back: its factories.
struct MediaModule {
  std::unique_ptr<MediaCommandService> (*makeMediaCommands)(ServiceWait wait);
  std::unique_ptr<ToneService> (*makeTone)(ServiceWait wait);
};

// The module's one exported function, looked up by this name.
using MediaModuleEntry = const MediaModule* (*)(const MediaHost* host);
inline constexpr const char* kMediaModuleEntry = "otboy_media_module";

// Services that open the module at their first call. When it cannot be opened,
// a media command raises run-time error 48 (the media library cannot be loaded,
// as on Windows without winmm.dll) and a tone fails, each with a line in the trail.
// Both wait (for a tone, for a file to sound) with `wait`.
std::unique_ptr<MediaCommandService> makeModuleMediaCommands(ServiceWait wait);
std::unique_ptr<ToneService> makeModuleTone(ServiceWait wait);

}  // namespace otboy::linux_backend
