// SPDX-License-Identifier: MIT
#include "platform/qt/qt_platform_choice.h"

#include <cstdlib>

namespace otboy::qt {

namespace {
bool given(const char* value) {
  return value != nullptr && *value != '\0';
}
}  // namespace

std::optional<std::string> chooseQtPlatform(const char* waylandDisplay, const char* display,
                                            const char* qtPlatform) {
  if (given(qtPlatform)) return std::nullopt;
  // WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives xcb; with DISPLAY missing or empty, xcb would
  // have no X server to connect to.
  if (given(waylandDisplay) && given(display)) return std::string("xcb");
  return std::nullopt;
}

void applyQtPlatformChoice() {
  const std::optional<std::string> platform = chooseQtPlatform(
      std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
  if (!platform) return;
#ifdef _WIN32
  _putenv_s("QT_QPA_PLATFORM", platform->c_str());
#else
  // The 1 overwrites: a variable that exists but is empty counted as not set above, and with 0 it
  // would stay empty.
  setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
#endif
}

}  // namespace otboy::qt
