#pragma once

namespace otboy::win32 {

// Keeps the computer from sleeping while an alarm is armed: the system stays
// up (the display may still turn off) until released. The request belongs to
// the calling thread, so hold and release on the window thread.
class KeepAwake {
 public:
  KeepAwake() = default;
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;
  ~KeepAwake();

  // Each returns false when the system refused.
  bool hold();
  bool release();
  bool holding() const { return holding_; }

 private:
  bool holding_ = false;
};

}  // namespace otboy::win32
