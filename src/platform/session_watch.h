// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

namespace otboy {

// Watches whether the user's session is locked (the desktop's screen saver, the
// login manager's session). What is learnt is told on the window thread; the
// watch's own bus work never runs there, so a bus that hangs holds nothing up.
class SessionWatch {
 public:
  virtual ~SessionWatch() = default;
};

// `lockedChanged(true)` when the session is found locked, `(false)` when it is
// unlocked. nullptr where the platform has nothing to watch.
std::unique_ptr<SessionWatch> watchSession(std::function<void(bool locked)> lockedChanged);

}  // namespace otboy
