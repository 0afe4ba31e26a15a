// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

namespace otboy {

// How a service that must wait on the window thread (the tone, the media's first
// sound, a system-bus call) waits: until `done` says so or the deadline. The window
// toolkit supplies one that keeps the windows painted meanwhile; empty: a plain wait.
using ServiceWait = std::function<void(const std::function<bool()>& done,
                                       std::chrono::steady_clock::time_point deadline)>;

}  // namespace otboy
