// SPDX-License-Identifier: MIT
// Windows restores a minimised window while the session is locked: nothing to watch.

#include "platform/session_watch.h"

namespace otboy {

std::unique_ptr<SessionWatch> watchSession(std::function<void(bool)>) {
  return nullptr;
}

}  // namespace otboy
