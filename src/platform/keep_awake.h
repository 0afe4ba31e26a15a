// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy {

// Keeps the computer from going to sleep while the program waits for its time:
// a suspend after some idle minutes would stop the timer, and nothing would
// happen at the time, silently.
class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // Holds the computer awake, giving `why` to whoever asks; replaces a hold
  // already there, so that there is never more than one. Whether it holds now:
  // a failure is said on the trail, and the caller may ask again later.
  virtual bool hold(const std::string& why) = 0;
  // Lets the computer sleep again; nothing when nothing is held.
  virtual void release() = 0;
};

}  // namespace otboy
