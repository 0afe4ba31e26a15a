// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/tone.h"

namespace otboy::linux_backend {

// How Beep waits for its tone: until `done` says so or `deadline` has passed. The
// program hands in a wait that keeps its windows painted meanwhile.
using ToneWait = std::function<void(const std::function<bool()>& done,
                                    std::chrono::steady_clock::time_point deadline)>;

// Sleeps in short slices, looking at `done` in between.
ToneWait plainToneWait();

// Beep as a sine to the default sink of the sound server. The sound server is
// talked to on a thread of the tone's own: Beep gives up when the stream has not
// started within about a second, and never takes longer than the tone's duration
// and that second.
std::unique_ptr<ToneService> makeSoundServerTone(ToneWait wait = plainToneWait());

}  // namespace otboy::linux_backend
