// SPDX-License-Identifier: MIT
#include <memory>
#include <optional>
#include <string>

#include "main_window/form1.h"
#include "runtime/run_time_error.h"
#include "runtime/trail.h"

namespace otboy {

namespace {
constexpr uint32_t kReservedExitArgument = 0;
constexpr int16_t kShutdownMethodFlags = 1;
}  // namespace

// Asks for the shutdown by both routes, one after the other; the second route
// runs even when the first was accepted, and neither result changes the course
// of the tick. How each route's service answered goes to the trail from the
// service itself, which alone knows the system's words; here only what it
// cannot tell. When both routes failed, the user is told after the tick: who
// finds the computer still on in the morning should learn why.
void Form1::RequestShutdown(ErrorMode& mode, std::vector<std::string>& deferred) {
  // A first route that cannot be called at all must not keep the second from
  // running: the user asked for the computer to be off in the morning.
  std::string exitFailure;
  std::optional<RunTimeError> unbound;
  try {
    int32_t accepted = 0;
    const bool called = mode.run([&] {
      try {
        accepted = services_.exitWindows.ExitWindowsEx(EWX_SHUTDOWN, kReservedExitArgument);
      } catch (const RunTimeError& error) {
        exitFailure = describeForUser(error);
        throw;
      }
    });
    if (called && accepted == 0) {
      exitFailure = services_.exitWindows.refusalForUser();
      if (exitFailure.empty()) exitFailure = "ExitWindowsEx: запрос не принят.";
    }
  } catch (const RunTimeError& error) {
    writeTrail("shutdown", "ExitWindowsEx cannot be called: " + error.message());
    unbound = error;
  }

  mode.armResumeNext();
  const std::string managementFailure = managementShutdown(mode);

  if (!exitFailure.empty() && !managementFailure.empty()) {
    deferred.push_back(describeShutdownFailure(exitFailure, managementFailure));
  } else if (unbound) {
    deferred.push_back(describeForUser(*unbound));
  }
}

// The second route; what went wrong, for the user, or nothing when at least one
// system took the request.
std::string Form1::managementShutdown(ErrorMode& mode) {
  const std::string query =
      std::string("SELECT * FROM Win32_OperatingSystem") + std::string(" WHERE Primary=true");
  const std::string moniker = std::string("winmgmts:{impersonationLevel=impersonate,") +
                              std::string("(Shutdown)}//./root/cimv2");

  std::shared_ptr<ManagementCollection> result;
  std::optional<RunTimeError> failure;
  mode.run([&] {
    try {
      const std::shared_ptr<ManagementService> service = services_.management.bindMoniker(moniker);
      std::shared_ptr<ManagementCollection> answer = service->ExecQuery(query);
      result = std::move(answer);
    } catch (const RunTimeError& error) {
      failure = error;
      throw;
    }
  });
  if (!result) {
    writeTrail("shutdown", "management route failed: " + (failure ? failure->message() : ""));
    return failure ? describeForUser(*failure) : "Win32Shutdown: нет ответа.";
  }

  int elements = 0;
  int accepted = 0;
  for (;;) {
    std::shared_ptr<ManagementObject> element;
    if (!mode.run([&] { element = result->next(); })) {
      writeTrail("shutdown", "management route failed while listing the systems");
      if (accepted > 0) return {};
      return failure ? describeForUser(*failure) : "Win32_OperatingSystem: ошибка перечисления.";
    }
    if (!element) break;
    ++elements;
    mode.run([&] {
      try {
        element->Win32Shutdown(kShutdownMethodFlags);
        ++accepted;
      } catch (const RunTimeError& error) {
        failure = error;
        throw;
      }
    });
  }
  if (elements == 0) {
    writeTrail("shutdown", "management route found no system to shut down");
    return "Win32_OperatingSystem: система не найдена.";
  }
  if (accepted > 0) return {};
  return failure ? describeForUser(*failure) : "Win32Shutdown: запрос не принят.";
}

std::string Form1::describeShutdownFailure(const std::string& exitFailure,
                                           const std::string& managementFailure) {
  return "Компьютер не выключен: запрос на выключение не принят.\n" + exitFailure + "\n" +
         managementFailure;
}

}  // namespace otboy
