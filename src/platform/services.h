// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clock.h"
#include "platform/dialup.h"
#include "platform/keep_awake.h"
#include "platform/locale_codec.h"
#include "platform/media_commands.h"
#include "platform/path_joining.h"
#include "platform/shutdown.h"
#include "platform/tone.h"

namespace otboy {

// The outside services the windows' logic calls; the program hands in the real
// backends, tests hand in doubles.
struct Services {
  MediaCommandService& media;
  ToneService& tone;
  DialUpService& dialUp;
  ExitWindowsService& exitWindows;
  ManagementMonikers& management;
  PathJoinerFactory& pathJoiners;
  Clock& clock;
  LocaleCodec& codec;
  // Not used by the windows: the program keeps the computer awake while armed.
  KeepAwake& keepAwake;
};

}  // namespace otboy
