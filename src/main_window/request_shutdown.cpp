#include <memory>
#include <string>

#include "main_window/form1.h"
#include "platform/run_time_error.h"

namespace otboy {

namespace {
constexpr uint32_t kReservedExitArgument = 0;
constexpr int16_t kShutdownMethodFlags = 1;
}  // namespace

// Asks for the shutdown by both routes, one after the other; neither result is
// looked at, and the second route runs even when the first was accepted.
void Form1::RequestShutdown(ErrorMode& mode, std::vector<RunTimeError>& deferred) {
  // A first route that cannot be called at all must not keep the second from
  // running: the user asked for the computer to be off in the morning.
  try {
    mode.run([&] {
      static_cast<void>(services_.exitWindows.ExitWindowsEx(EWX_SHUTDOWN, kReservedExitArgument));
    });
  } catch (const RunTimeError& error) {
    deferred.push_back(error);
  }

  mode.armResumeNext();
  const std::string query =
      std::string("SELECT * FROM Win32_OperatingSystem") + std::string(" WHERE Primary=true");
  const std::string moniker = std::string("winmgmts:{impersonationLevel=impersonate,") +
                              std::string("(Shutdown)}//./root/cimv2");

  std::shared_ptr<ManagementCollection> result;
  mode.run([&] {
    const std::shared_ptr<ManagementService> service = services_.management.bindMoniker(moniker);
    std::shared_ptr<ManagementCollection> answer = service->ExecQuery(query);
    result = std::move(answer);
  });
  if (!result) return;

  for (;;) {
    std::shared_ptr<ManagementObject> element;
    if (!mode.run([&] { element = result->next(); })) return;  // the enumeration failed
    if (!element) return;
    mode.run([&] { element->Win32Shutdown(kShutdownMethodFlags); });
  }
}

}  // namespace otboy
