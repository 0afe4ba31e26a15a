// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/services.h"

namespace otboy {

// How a service that must wait on the window thread (the tone) waits: until
// `done` says so or the deadline. The window toolkit supplies one that keeps the
// windows painted meanwhile; empty: a plain wait.
using ServiceWait = std::function<void(const std::function<bool()>& done,
                                       std::chrono::steady_clock::time_point deadline)>;

// The operating system's services of the platform the program is built for:
// every backend defines makeSystemServices() and the build links exactly one,
// so the program's start names none. Nothing heavy happens at creation: each
// service connects at its first use.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual Services services() = 0;
};

std::unique_ptr<SystemServices> makeSystemServices(ServiceWait wait = {});

}  // namespace otboy
