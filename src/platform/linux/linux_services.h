#pragma once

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

std::unique_ptr<LinuxServices> makeLinuxServices();

}  // namespace otboy::linux_backend
