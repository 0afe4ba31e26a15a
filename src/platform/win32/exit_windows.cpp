// ExitWindowsEx, with the shutdown privilege that a process must enable before
// Windows accepts the request.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include "platform/win32/binding.h"

namespace otboy::win32 {

namespace {

// Best effort: without the privilege ExitWindowsEx refuses and says so itself.
void enableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

class User32ExitWindows : public ExitWindowsService {
 public:
  int32_t ExitWindowsEx(uint32_t flags, uint32_t reserved) override {
    // Bound first: a function that cannot be bound fails before anything changes.
    auto* exitWindows = exitWindows_.get();
    enableShutdownPrivilege();
    return exitWindows(flags, reserved);
  }

 private:
  Bound<BOOL WINAPI(UINT, DWORD)> exitWindows_{"user32.dll", "ExitWindowsEx"};
};

}  // namespace

std::unique_ptr<ExitWindowsService> makeExitWindows() {
  return std::make_unique<User32ExitWindows>();
}

}  // namespace otboy::win32
