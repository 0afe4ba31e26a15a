// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/clock.h"

namespace otboy::linux_backend {

// The local time of day, from the system clock and time zone.
std::unique_ptr<Clock> makeSystemClock();

}  // namespace otboy::linux_backend
