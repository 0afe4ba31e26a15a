// SPDX-License-Identifier: MIT
#include "platform/win32/keep_awake.h"

#include <windows.h>

#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

class ExecutionStateKeepAwake : public KeepAwake {
 public:
  ~ExecutionStateKeepAwake() override {
    if (holding_) release();
  }

  // The reason is for the Linux lock's list; Windows keeps none.
  bool hold(const std::string&) override {
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
      writeTrail("keep-awake", "the system refused to stay awake");
      return false;
    }
    holding_ = true;
    return true;
  }

  void release() override {
    if (!holding_) return;
    // ES_CONTINUOUS alone clears what this thread asked for.
    SetThreadExecutionState(ES_CONTINUOUS);
    holding_ = false;
  }

 private:
  bool holding_ = false;
};

}  // namespace

std::unique_ptr<KeepAwake> makeExecutionStateKeepAwake() {
  return std::make_unique<ExecutionStateKeepAwake>();
}

}  // namespace otboy::win32
