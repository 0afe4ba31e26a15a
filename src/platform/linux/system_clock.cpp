// SPDX-License-Identifier: MIT
// The local time of day.

#include "platform/linux/system_clock.h"

#include <QTime>

namespace otboy::linux_backend {

namespace {

class SystemClock : public Clock {
 public:
  TimeOfDay now() override {
    const QTime time = QTime::currentTime();
    return TimeOfDay{time.hour(), time.minute(), time.second()};
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace otboy::linux_backend
