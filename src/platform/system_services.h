// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/service_wait.h"
#include "platform/services.h"

namespace otboy {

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
