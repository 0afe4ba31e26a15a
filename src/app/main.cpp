#include "app/program.h"
#include "app/qt_platform_choice.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/system_bus_services.h"
#include "platform/qt/live_wait.h"
#include "platform/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  otboy::applyQtPlatformChoice();
  // The toolkit first: it owns the application object the other services may need.
  const auto toolkit = otboy::qt::makeQtToolkit(argc, argv);
  // The tone waits with the windows kept painted.
  const auto linuxServices = otboy::linux_backend::makeLinuxServices(otboy::qt::makeLiveWait());
  otboy::Services services = linuxServices->services();
  const auto keepAwake = otboy::linux_backend::makeLogindKeepAwake();
  otboy::Program program(*toolkit, services, keepAwake.get());
  return program.run();
}
