// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace otboy::linux_backend {

// Runs calls that may hang for good (a state change held up in a video sink whose
// display connection died, or in a frozen sound server) one at a time on a thread
// of its own, and waits for each at most a bound. A call that overruns it is left
// to that thread, with everything it holds, and is never waited for again: the
// thread ends when (if ever) the call returns, and the next call gets a new one.
class BoundedCalls {
 public:
  BoundedCalls();
  ~BoundedCalls();
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  // True when `call` returned within `bound`. `call` is destroyed on the thread it
  // ran on, after it returned, and that counts towards the bound too.
  bool run(std::function<void()> call, std::chrono::milliseconds bound);

  // Calls left to their threads that have not returned yet.
  int hanging() const { return hanging_->load(); }

 private:
  struct Lane;
  std::shared_ptr<Lane> lane_;
  std::shared_ptr<std::atomic<int>> hanging_;
};

}  // namespace otboy::linux_backend
