#include "app/program.h"
#include "platform/system_services.h"
#include "platform/win32/toolkit/win32_toolkit.h"

// Last: its macros (EWX_SHUTDOWN and the like) would clash with the program's own names.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The toolkit first: it sets up the thread the windows and services run on.
  const auto toolkit = otboy::win32::makeWin32Toolkit();
  const auto system = otboy::makeSystemServices();
  otboy::Services services = system->services();
  otboy::Program program(*toolkit, services);
  return program.run();
}
