// SPDX-License-Identifier: MIT
#include <memory>
#include <string>

#include "main_window/form1.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy {

namespace {
constexpr uint32_t kReservedExitArgument = 0;
constexpr int16_t kShutdownMethodFlags = 1;
}  // namespace

// Asks for the shutdown by both routes, one after the other; neither result is
// looked at, and the second route runs even when the first was accepted.
// How each route's service answered goes to the trail from the service itself,
// which alone knows the system's words; here only what it cannot tell.
void Form1::RequestShutdown(ErrorMode& mode, std::vector<std::string>& deferred) {
  // A first route that cannot be called at all must not keep the second from
  // running: the user asked for the computer to be off in the morning.
  try {
    mode.run([&] {
      static_cast<void>(services_.exitWindows.ExitWindowsEx(EWX_SHUTDOWN, kReservedExitArgument));
    });
  } catch (const RunTimeError& error) {
    writeTrail("shutdown", "ExitWindowsEx cannot be called: " + error.message());
    deferred.push_back(describeForUser(error));
  }

  mode.armResumeNext();
  const std::string query =
      std::string("SELECT * FROM Win32_OperatingSystem") + std::string(" WHERE Primary=true");
  const std::string moniker = std::string("winmgmts:{impersonationLevel=impersonate,") +
                              std::string("(Shutdown)}//./root/cimv2");

  std::shared_ptr<ManagementCollection> result;
  std::string failure;
  mode.run([&] {
    try {
      const std::shared_ptr<ManagementService> service = services_.management.bindMoniker(moniker);
      std::shared_ptr<ManagementCollection> answer = service->ExecQuery(query);
      result = std::move(answer);
    } catch (const RunTimeError& error) {
      failure = error.message();
      throw;
    }
  });
  if (!result) {
    writeTrail("shutdown", "management route failed: " + failure);
    return;
  }

  int elements = 0;
  for (;;) {
    std::shared_ptr<ManagementObject> element;
    if (!mode.run([&] { element = result->next(); })) {
      writeTrail("shutdown", "management route failed while listing the systems");
      return;
    }
    if (!element) break;
    ++elements;
    mode.run([&] { element->Win32Shutdown(kShutdownMethodFlags); });
  }
  if (elements == 0) writeTrail("shutdown", "management route found no system to shut down");
}

}  // namespace otboy
