// SPDX-License-Identifier: MIT
// Preloaded into GNOME Shell by the end-to-end cases: XWayland on the display
// number the case picked (OTBOY_XWAYLAND_DISPLAY) instead of the lowest free
// one, which may be a display of this machine's own or of another case.
#include <cstdlib>

// mutter's own switch for the number (libmutter exports it).
extern "C" void meta_xwayland_override_display_number(int number);

namespace {

__attribute__((constructor)) void chooseDisplayNumber() {
  if (const char* number = std::getenv("OTBOY_XWAYLAND_DISPLAY")) {
    meta_xwayland_override_display_number(std::atoi(number));
  }
  // The shell's children (XWayland, its helpers) run without it.
  unsetenv("LD_PRELOAD");
}

}  // namespace
