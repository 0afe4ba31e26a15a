// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/live_wait.h"

#include <windows.h>

namespace otboy::win32 {

namespace {

// Looks at `done` at least this often; also how late a repaint may come.
constexpr DWORD kSliceMs = 10;

thread_local int waiting = 0;

}  // namespace

bool insideLiveWait() {
  return waiting > 0;
}

ServiceWait makeLiveWait() {
  return [](const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    ++waiting;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      MsgWaitForMultipleObjectsEx(0, nullptr, kSliceMs, QS_PAINT | QS_SENDMESSAGE, 0);
      // Sent messages are handled by the look itself; paint messages come back.
      MSG msg{};
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE)) {
        DispatchMessageW(&msg);
      }
    }
    --waiting;
  };
}

}  // namespace otboy::win32
