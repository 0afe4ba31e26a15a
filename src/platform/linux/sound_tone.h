// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/service_wait.h"
#include "platform/tone.h"

namespace otboy::linux_backend {

// The wait of a service without a toolkit: sleeps in short slices, looking at
// `done` in between. The program hands in one that keeps its windows painted.
ServiceWait plainWait();

// Beep as a sine to the default sink of the sound server. The sound server is
// talked to on a thread of the tone's own: Beep gives up when the stream has not
// started within about a second, and never takes longer than the tone's duration
// and that second.
std::unique_ptr<ToneService> makeSoundServerTone(ServiceWait wait = plainWait());

}  // namespace otboy::linux_backend
