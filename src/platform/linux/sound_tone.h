#pragma once

#include <memory>

#include "platform/tone.h"

namespace otboy::linux_backend {

// Beep as a sine to the default sink of the sound server.
std::unique_ptr<ToneService> makeSoundServerTone();

}  // namespace otboy::linux_backend
