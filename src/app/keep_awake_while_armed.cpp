// SPDX-License-Identifier: MIT
#include "app/keep_awake_while_armed.h"

namespace otboy {

KeepAwakeWhileArmed::KeepAwakeWhileArmed(KeepAwake& keepAwake,
                                         std::function<std::optional<std::string>()> armed)
    : keepAwake_(keepAwake), armed_(std::move(armed)) {}

KeepAwakeWhileArmed::~KeepAwakeWhileArmed() {
  if (held_) keepAwake_.release();
}

void KeepAwakeWhileArmed::update() {
  const std::optional<std::string> now = armed_();
  if (now == held_ && (!now || holding_)) return;
  // Arming again gives a new caption: the hold is replaced, never doubled. A
  // hold that failed is asked for again at the next handler (a tick at the
  // latest) for as long as the timer is on.
  if (now) {
    holding_ = keepAwake_.hold(*now);
  } else {
    keepAwake_.release();
    holding_ = false;
  }
  held_ = now;
}

}  // namespace otboy
