// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace otboy::toolkit {

// The end of a toolkit's event loop, which a window may ask for before the loop runs (from
// its Load event, say): the loop then returns that code at once when it is run.
class EventLoopExit {
 public:
  // Runs `loop` (returning its exit code) unless an exit is pending.
  template <class Loop>
  int run(Loop&& loop) {
    if (pending_) {
      const int code = *pending_;
      pending_.reset();
      return code;
    }
    running_ = true;
    const int code = loop();
    running_ = false;
    return code;
  }

  // Ends the running loop with `quit(exitCode)`, or keeps the code for the next run.
  template <class Quit>
  void ask(int exitCode, Quit&& quit) {
    if (running_) {
      quit(exitCode);
    } else {
      pending_ = exitCode;
    }
  }

 private:
  bool running_ = false;
  std::optional<int> pending_;
};

}  // namespace otboy::toolkit
