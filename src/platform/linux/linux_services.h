#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/services.h"

namespace otboy::linux_backend {

// The real services on Linux: GStreamer for media commands, the sound server
// for the tone, NetworkManager for dial-up, logind and systemd for shutdown.
// Nothing heavy happens here: each service connects at its first use.
class LinuxServices {
 public:
  virtual ~LinuxServices() = default;
  virtual Services services() = 0;
};

// How the tone waits for its end: until `done` says so or the deadline; empty for a
// plain sleep. The program hands in one that keeps the windows painted.
using ServicesWait = std::function<void(const std::function<bool()>& done,
                                        std::chrono::steady_clock::time_point deadline)>;

std::unique_ptr<LinuxServices> makeLinuxServices(ServicesWait toneWait = {});

}  // namespace otboy::linux_backend
