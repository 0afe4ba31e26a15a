// SPDX-License-Identifier: MIT
#include "platform/qt/qt_platform_choice.h"

#include <cstdlib>

namespace otboy::qt {

namespace {
// Picks the Qt platform from the session's variables and words the notice for a program that ends
// up on Wayland all the same. The deciding functions work from their arguments alone;
// applyQtPlatformChoice reads the environment for the first and stores its answer where Qt looks
// when the application object is created, so it has to run before that.
bool given(const char* value) {
  return value != nullptr && *value != '\0';
}
}  // namespace

std::optional<std::string> chooseQtPlatform(const char* waylandDisplay, const char* display,
                                            const char* qtPlatform) {
  if (given(qtPlatform)) return std::nullopt;
  // Both are needed: wayland-0 with :0 gives xcb, while either one alone leaves the choice to Qt.
  if (given(waylandDisplay) && given(display)) return std::string("xcb");
  return std::nullopt;
}

std::optional<WaylandNotice> nativeWaylandNotice(std::string_view qtPlatformName,
                                                 bool xwaylandThere) {
  // "wayland", or "wayland-egl" and the like.
  if (!qtPlatformName.starts_with("wayland")) return std::nullopt;
  WaylandNotice notice;
  notice.trail =
      "runs straight on Wayland: at the time the window cannot come back by itself (the actions "
      "run all the same); to have it back, run it on XWayland: QT_QPA_PLATFORM=xcb otboy";
  notice.box =
      "«Отбой» работает прямо в Wayland: здесь программа не может сама вернуть своё свёрнутое "
      "окно, и в заданное время оно останется свёрнутым (будильник и остальные действия "
      "выполнятся).\n\n";
  // With XWayland there, chooseQtPlatform would have picked xcb had no platform been set, so the
  // advice is to drop that setting.
  if (xwaylandThere) {
    notice.box +=
        "Чтобы окно возвращалось, запустите программу через XWayland: без переменной "
        "QT_QPA_PLATFORM=wayland или командой\nQT_QPA_PLATFORM=xcb otboy";
  } else {
    notice.trail += " (no XWayland in this session)";
    notice.box +=
        "Чтобы окно возвращалось, включите в сеансе XWayland и запустите программу через "
        "него:\nQT_QPA_PLATFORM=xcb otboy";
  }
  return notice;
}

void applyQtPlatformChoice() {
  const std::optional<std::string> platform = chooseQtPlatform(
      std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
  if (!platform) return;
#ifdef _WIN32
  _putenv_s("QT_QPA_PLATFORM", platform->c_str());
#else
  // The 1 overwrites: a variable that is present but empty counts as not set above, and with 0 it
  // would stay empty.
  setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
#endif
}

}  // namespace otboy::qt
