// SPDX-License-Identifier: MIT
// ExitWindowsEx as the program has always called it. No shutdown privilege is
// enabled for it: when Windows refuses, the management route that follows
// carries its own "(Shutdown)" privilege in its moniker.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include "platform/win32/binding.h"
#include "platform/win32/text.h"
#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

class User32ExitWindows : public ExitWindowsService {
 public:
  int32_t ExitWindowsEx(uint32_t flags, uint32_t reserved) override {
    // Bound first: a function that cannot be bound fails before anything changes.
    auto* exitWindows = exitWindows_.get();
    const BOOL accepted = exitWindows(flags, reserved);
    // Said at once: Windows ends the session, the program with it, soon after.
    if (accepted) {
      writeTrail("shutdown", "Windows accepted the shutdown (ExitWindowsEx)");
    } else {
      const DWORD error = GetLastError();
      const std::string meaning = systemMessage(error);
      writeTrail("shutdown", "ExitWindowsEx refused: error " + std::to_string(error) +
                                 (meaning.empty() ? "" : " (" + meaning + ")"));
    }
    return accepted;
  }

 private:
  Bound<BOOL WINAPI(UINT, DWORD)> exitWindows_{"user32.dll", "ExitWindowsEx"};
};

}  // namespace

std::unique_ptr<ExitWindowsService> makeExitWindows() {
  return std::make_unique<User32ExitWindows>();
}

}  // namespace otboy::win32
