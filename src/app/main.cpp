// SPDX-License-Identifier: MIT
#include "app/program.h"
#include "platform/session_watch.h"
#include "platform/system_services.h"
#include "platform/window_system.h"

int main(int argc, char** argv) {
  const auto toolkit = otboy::makeToolkit(argc, argv);
  // The tone waits with the windows kept painted.
  const auto system = otboy::makeSystemServices(otboy::makeToolkitWait());
  // A restore refused while the screen was locked is shown once the user is back.
  const auto session = otboy::watchSession(&otboy::tellSessionLocked);
  otboy::Services services = system->services();
  otboy::Program program(*toolkit, services);
  return program.run();
}
