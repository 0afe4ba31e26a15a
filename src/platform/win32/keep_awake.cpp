#include "platform/win32/keep_awake.h"

#include <windows.h>

namespace otboy::win32 {

KeepAwake::~KeepAwake() {
  if (holding_) release();
}

bool KeepAwake::hold() {
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) return false;
  holding_ = true;
  return true;
}

bool KeepAwake::release() {
  // ES_CONTINUOUS alone clears what this thread asked for.
  if (SetThreadExecutionState(ES_CONTINUOUS) == 0) return false;
  holding_ = false;
  return true;
}

}  // namespace otboy::win32
